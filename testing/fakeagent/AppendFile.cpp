// Appending to a fake agent's files.

#include "AppendFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Base/FileIO.h"

namespace vexo::fakeagent {

// Opens, writes and closes the file on each call, so no descriptor is kept between appends. The
// open and the write are repeated only when a signal interrupted them; other errors are thrown
// once the descriptor is closed. Empty input still creates a missing file.
void appendToAgentFile(const std::filesystem::path& file, std::string_view bytes) {
    int fd;
    do fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw base::FileError("append to", file, errno);
    ssize_t put = 0;
    if (!bytes.empty()) {
        do put = ::write(fd, bytes.data(), bytes.size());
        while (put < 0 && errno == EINTR);
    }
    // errno is saved here because close may overwrite it.
    int error = put < 0 ? errno : 0;
    ::close(fd);
    if (error) throw base::FileError("append to", file, error);
}

}  // namespace vexo::fakeagent
