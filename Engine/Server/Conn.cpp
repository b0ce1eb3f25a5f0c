// Output bookkeeping of one engine connection.

#include "Server/Conn.h"

#include <sys/socket.h>

namespace vexo::engine {

void Conn::send(const wire::Control& message) {
    if (dead()) return;
    auto line = message.encode();
    if (!line) return;
    outbuf += *line;
    outbuf += '\n';
}

void Conn::wrote(std::size_t n) {
    written += n;
    if (written >= outbuf.size()) {
        outbuf.clear();
        written = 0;
        if (phase == Phase::closing) finish();
    } else if (written > 65536 && written * 2 > outbuf.size()) {
        outbuf.erase(0, written);  // keeps a slowly drained buffer from growing without end
        written = 0;
    }
}

void Conn::closeAfterFlush() {
    if (phase == Phase::open) phase = Phase::closing;
    if (phase == Phase::closing && pendingOutput() == 0) finish();
}

void Conn::finish() {
    if (!drains) {
        phase = Phase::dead;
        return;
    }
    phase = Phase::draining;
    // The client reads the whole answer up to our end of stream while it still sends.
    ::shutdown(fd, SHUT_WR);
}

}  // namespace vexo::engine
