// Whole-file reads, atomic writes and appends that land whole, with errors that name the path.

#include "Base/FileIO.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "Base/TemporaryFiles.h"
#include "Base/UniqueFd.h"

namespace vexo::base {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

template <typename Container>
Container readAll(const std::filesystem::path& path) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw FileError("read", path, errno);
    FileDescriptor file(fd);
    struct stat info{};
    if (::fstat(fd, &info) != 0) throw FileError("read", path, errno);
    if (S_ISDIR(info.st_mode)) throw FileError("read", path, EISDIR);
    Container out;
    // Files in /proc report size 0 and files can grow while read: read until the end, whatever
    // the size said.
    std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
    out.resize(capacity);
    std::size_t filled = 0;
    for (;;) {
        if (filled == out.size()) out.resize(out.size() * 2);
        ssize_t got = ::read(fd, out.data() + filled, out.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError("read", path, errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    out.resize(filled);
    return out;
}

// 0 when every byte was written, else the errno.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

std::string errorText(std::string_view action, const std::filesystem::path& path) {
    return "Cannot " + std::string(action) + " " + path.string();
}

std::function<void(AtomicWriteStep, const std::filesystem::path&)>& atomicWriteHook() {
    static std::function<void(AtomicWriteStep, const std::filesystem::path&)> hook;
    return hook;
}

void step(AtomicWriteStep reached, const std::filesystem::path& path) {
    if (atomicWriteHook()) atomicWriteHook()(reached, path);
}

}  // namespace

FileError::FileError(std::string_view action, const std::filesystem::path& path, int errorNumber)
    : std::system_error(errorNumber, std::generic_category(), errorText(action, path)), path_(path) {}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    return readAll<std::vector<std::uint8_t>>(path);
}

std::string readTextFile(const std::filesystem::path& path) { return readAll<std::string>(path); }

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         AtomicWriteOptions options) {
    if (!path.has_filename()) throw FileError("write", path, EISDIR);
    std::optional<mode_t> mode = options.mode;
    if (!mode) {
        struct stat existing{};
        if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
    }

    // Without a mode the kernel applies the umask to 0666, like any new file; with one the file
    // starts private and gets its bits before a byte is written.
    TemporaryFile temporary = createTemporaryBeside(path, mode ? 0600 : 0666);
    const int fd = temporary.fd.get();
    auto fill = [&]() -> int {
        if (mode && ::fchmod(fd, *mode) != 0) return errno;
        if (int error = writeAll(fd, bytes)) return error;
        if (::fsync(fd) != 0) return errno;
        step(AtomicWriteStep::written, path);
        // Closed now so that a failing close (a late write error) is seen.
        if (::close(temporary.fd.release()) != 0) return errno;
        if (::rename(temporary.path.c_str(), path.c_str()) != 0) return errno;
        return 0;
    };
    if (int error = fill()) {
        ::unlink(temporary.path.c_str());
        throw FileError("write", path, error);
    }
    step(AtomicWriteStep::renamed, path);

    // Make the rename itself durable; the new content is already in place if this fails.
    int folder = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, AtomicWriteOptions options) {
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), options);
}

namespace {

// Whether the file's last byte is something other than a line feed.
bool endsMidLine(int fd) {
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return false;
    char last = '\n';
    ssize_t got;
    do got = ::pread(fd, &last, 1, info.st_size - 1);
    while (got < 0 && errno == EINTR);
    return got == 1 && last != '\n';
}

}  // namespace

void appendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> given, AppendOptions options) {
    int opened;
    do opened = ::open(path.c_str(), (options.onNewLine ? O_RDWR : O_WRONLY) | O_APPEND | O_CLOEXEC);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) throw FileError("append to", path, errno);
    UniqueFd fd(opened);
    // One buffer, so the line feed and the bytes go out in the same write.
    std::vector<std::uint8_t> joined;
    std::span<const std::uint8_t> bytes = given;
    if (options.onNewLine && endsMidLine(fd.get())) {
        joined.reserve(given.size() + 1);
        joined.push_back('\n');
        joined.insert(joined.end(), given.begin(), given.end());
        bytes = joined;
    }
    std::optional<off_t> start;
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : ENOSPC;
            break;
        }
        if (!start) start = ::lseek(fd.get(), 0, SEEK_CUR) - put;
        written += static_cast<std::size_t>(put);
    }
    if (!error) return;
    // Bytes that landed without the rest would glue the next writer's line onto them.
    struct stat info{};
    if (start && *start >= 0 && ::fstat(fd.get(), &info) == 0 &&
        info.st_size == *start + static_cast<off_t>(written)) {
        [[maybe_unused]] int cut = ::ftruncate(fd.get(), *start);
    }
    throw FileError("append to", path, error);
}

void appendToFile(const std::filesystem::path& path, std::string_view bytes, AppendOptions options) {
    appendToFile(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), options);
}

void setAtomicWriteHookForTesting(std::function<void(AtomicWriteStep, const std::filesystem::path&)> hook) {
    atomicWriteHook() = std::move(hook);
}

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    throw FileError("move", from, errno);
}

}  // namespace vexo::base
