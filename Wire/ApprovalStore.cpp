// The device approvals file: reads without a lock, read-change-write cycles under the lock file,
// atomic replacement, and unreadable files kept aside instead of overwritten.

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

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes a temporary file ".<name>-<UUID>" (mode 0600) beside the file and renames it over it.
void replace(const std::filesystem::path& file, std::string_view bytes) {
    std::string temporary;
    try {
        std::string name(".");
        name += file.filename().string();
        name += '-';
        name += base::Uuid::random().toString();
        temporary = (file.parent_path() / name).string();
    } catch (const std::exception&) {
        return;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
}

// Moves an unreadable file aside so that no write replaces what it holds; false when it stays.
bool keepAside(const std::filesystem::path& file) {
    try {
        const std::string aside = file.string() + ".unreadable-" + base::Uuid::random().toString();
        return ::rename(file.c_str(), aside.c_str()) == 0;
    } catch (const std::exception&) {
        return false;
    }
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
    if (contents.kind == Contents::Kind::unreadable && !keepAside(file_)) return {};
    std::optional<std::vector<Device>> changed = change(contents.devices);
    if (!changed) return contents.devices;
    if (std::optional<std::string> bytes = encodeDevices(*changed)) replace(file_, *bytes);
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
