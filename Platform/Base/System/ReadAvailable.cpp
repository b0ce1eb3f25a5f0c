// Draining a non-blocking descriptor into a buffer.

#include "Base/ReadAvailable.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vexo::base {

// Appends what the descriptor has ready to the buffer; true means the stream is over (end of file
// or a real error), false that more may come.
bool readAvailable(int fd, std::string& buffer) {
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

}  // namespace vexo::base
