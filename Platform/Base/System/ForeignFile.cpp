// Bounded reads of regular files named by others, checked on the descriptor.

#include "Base/ForeignFile.h"

#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vexo::base {

namespace {

Date modifiedAt(const struct stat& info) {
    return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                           std::chrono::nanoseconds(info.st_mtim.tv_nsec))};
}

}  // namespace

std::optional<ForeignFile> readForeignFile(const std::filesystem::path& path, std::size_t byteLimit) {
    struct stat info {};
    // A first look keeps devices from being opened at all; the descriptor's look below decides.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    int opened;
    // Non-blocking: a FIFO put in place after the first look would otherwise wait for a writer.
    do opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (opened < 0 && errno == EINTR);
    UniqueFd fd(opened);
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(info.st_size) > byteLimit) return std::nullopt;
    ForeignFile file{{}, modifiedAt(info)};
    // One byte past the limit tells a file that grew meanwhile; the stated size is only a hint.
    file.bytes.resize(std::min(byteLimit, static_cast<std::size_t>(info.st_size)) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == file.bytes.size()) {
            if (done > byteLimit) return std::nullopt;
            file.bytes.resize(std::min(byteLimit + 1, done * 2 + 4096));
        }
        const ssize_t got = ::read(fd.get(), file.bytes.data() + done, file.bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done > byteLimit) return std::nullopt;
    file.bytes.resize(done);
    return file;
}

}  // namespace vexo::base
