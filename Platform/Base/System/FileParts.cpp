// Reading one end of a file.

#include "Base/FileParts.h"

#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vexo::base {

namespace {

// Up to `limit` bytes from `offset`, fewer at the end of the file; nothing on a read error.
std::optional<std::string> readAt(int fd, std::uint64_t offset, std::size_t limit) {
    // Allocates the full limit at once, whatever the file's size, and trims it after the loop. The
    // loop is needed because pread may return fewer bytes than asked before the end.
    std::string out(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        ssize_t got = ::pread(fd, out.data() + filled, limit - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    out.resize(filled);
    return out;
}

UniqueFd openForReading(const std::filesystem::path& path) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    // A failed open is passed on as a negative descriptor, which the callers test for.
    return UniqueFd(fd);
}

}  // namespace

std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t limit) {
    UniqueFd file = openForReading(path);
    if (!file) return std::nullopt;
    return readAt(file.get(), 0, limit);
}

std::optional<FileTail> readFileTail(const std::filesystem::path& path, std::size_t limit) {
    UniqueFd file = openForReading(path);
    struct stat info{};
    if (!file || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    FileTail tail;
    // With 100 bytes and a limit of 30 the tail starts at 70. Comparing first keeps the unsigned
    // subtraction from wrapping on shorter files.
    tail.start = size > limit ? size - limit : 0;
    // Asks only for the size seen above: bytes appended since are left out, and a file that shrank
    // gives a shorter tail.
    std::optional<std::string> bytes = readAt(file.get(), tail.start, static_cast<std::size_t>(size - tail.start));
    if (!bytes) return std::nullopt;
    tail.bytes = std::move(*bytes);
    return tail;
}

}  // namespace vexo::base
