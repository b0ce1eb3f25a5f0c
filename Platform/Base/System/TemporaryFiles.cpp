// Temporary files of whole-file writes: making them, telling them by name, sweeping away the ones
// whose writers are gone.

#include "Base/TemporaryFiles.h"

#include "Base/FileIO.h"
#include "Base/SecureRandom.h"
#include "Base/Sha256.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace vexo::base {

namespace {

constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t temporaryTagLength = 12;  // hex digits of six random bytes

bool isLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The file is left behind when nobody holds its lock; taking the lock ourselves for a moment tells.
bool unlocked(const std::filesystem::path& file) {
    int fd;
    do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    UniqueFd held(fd);
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void sweepFolder(const std::filesystem::path& folder, Date now, const StaleSweep& sweep,
                 std::vector<std::filesystem::path>& removed) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::filesystem::file_status status = entry.symlink_status(error);
        if (error) continue;
        if (std::filesystem::is_directory(status)) {
            if (sweep.descend && sweep.descend(entry.path())) sweepFolder(entry.path(), now, sweep, removed);
            continue;
        }
        if (!std::filesystem::is_regular_file(status) || !isTemporaryName(entry.path().filename().string())) continue;
        struct stat info{};
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        const Date changed{std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(info.st_mtim.tv_nsec))};
        if (now - changed < sweep.olderThan || !unlocked(entry.path())) continue;
        if (::unlink(entry.path().c_str()) == 0) removed.push_back(entry.path());
    }
}

}  // namespace

TemporaryFile createTemporaryBeside(const std::filesystem::path& path, mode_t mode) {
    // A random name that cannot clash with another writer's, hidden beside the file; the name is
    // shortened so that the temporary name stays within the 255-byte limit.
    std::filesystem::path temporary = path;
    temporary.replace_filename("." + path.filename().string().substr(0, 200) + "." + hexLower(secureRandomBytes(6)) +
                               std::string(temporarySuffix));
    int fd;
    do fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw FileError("write", path, errno);
    TemporaryFile file{UniqueFd(fd), std::move(temporary)};
    // A fresh file nobody else has opened: the lock is there at once.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return file;
}

bool isTemporaryName(std::string_view name) {
    // "." + at least one character + "." + tag + ".tmp"
    const std::size_t tail = 1 + temporaryTagLength + temporarySuffix.size();
    if (name.size() < 2 + tail || name.front() != '.' || !name.ends_with(temporarySuffix)) return false;
    std::string_view tag = name.substr(name.size() - tail, tail - temporarySuffix.size());
    return tag.front() == '.' && isLowerHex(tag.substr(1));
}

std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& folder, Date now,
                                                          const StaleSweep& sweep) {
    std::vector<std::filesystem::path> removed;
    sweepFolder(folder, now, sweep, removed);
    return removed;
}

}  // namespace vexo::base
