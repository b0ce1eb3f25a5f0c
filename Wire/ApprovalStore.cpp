// The device approvals file: reads without a lock, read-change-write cycles under the lock file,
// atomic replacement, unreadable files kept aside instead of overwritten, and failed writes
// reported to the caller.

#include "Wire/Devices.h"

#include "Base/FileIO.h"
#include "Base/Uuid.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace vexo::wire {

namespace {

// What the file holds: a list, nothing there, or something that is not a list.
struct Contents {
    enum class Kind { list, missing, unreadable };
    Kind kind;
    std::vector<Device> devices;
};

Contents read(const std::filesystem::path& file) {
    std::string text;
    try {
        text = base::readTextFile(file);
    } catch (const base::FileError& error) {
        if (error.code().value() == ENOENT) return {Contents::Kind::missing, {}};
        return {Contents::Kind::unreadable, {}};
    }
    std::optional<std::vector<Device>> devices = decodeDevices(text);
    if (!devices) return {Contents::Kind::unreadable, {}};
    return {Contents::Kind::list, std::move(*devices)};
}

// Holds the exclusive lock on "<file>.lock" while it lives; without a lock file it holds nothing.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        const std::string path = file.string() + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Moves an unreadable file aside so that no write replaces what it holds. Throws FileError when it
// stays.
void keepAside(const std::filesystem::path& file) {
    const std::string aside = file.string() + ".unreadable-" + base::Uuid::random().toString();
    if (::rename(file.c_str(), aside.c_str()) != 0) throw base::FileError("move aside", file, errno);
}

}  // namespace

std::vector<Device> ApprovalStore::load() const {
    return read(file_).devices;
}

std::optional<base::Date> ApprovalStore::stamp() const {
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0) return std::nullopt;
    return base::Date(std::chrono::duration_cast<base::Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                       std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

std::vector<Device> ApprovalStore::update(const Change& change) const {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    FileLock lock(file_);

    Contents contents = read(file_);
    if (contents.kind == Contents::Kind::unreadable) keepAside(file_);
    std::optional<std::vector<Device>> changed = change(contents.devices);
    if (!changed) return contents.devices;
    std::optional<std::string> bytes = encodeDevices(*changed);
    if (!bytes) throw std::invalid_argument("a date of the device list cannot be written");
    // Replaced atomically: a failed write leaves the previous file and no temporary one.
    base::writeFileAtomically(file_, *bytes, {.mode = 0600});
    return *changed;
}

void ApprovalStore::set(std::string_view id, Device::State state, base::Date now) const {
    update([&](const std::vector<Device>& devices) -> std::optional<std::vector<Device>> {
        std::vector<Device> next = devices;
        auto found = std::find_if(next.begin(), next.end(), [&](const Device& device) { return device.id == id; });
        if (found == next.end()) return std::nullopt;
        found->state = state;
        found->decided = now;
        return next;
    });
}

void ApprovalStore::remove(std::string_view id) const {
    update([&](const std::vector<Device>& devices) -> std::optional<std::vector<Device>> {
        std::vector<Device> next = devices;
        if (std::erase_if(next, [&](const Device& device) { return device.id == id; }) == 0) return std::nullopt;
        return next;
    });
}

}  // namespace vexo::wire
