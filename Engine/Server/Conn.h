#pragma once

// `Conn`: one accepted socket of the engine, a control connection from the application or an
// HTTP connection from an agent, with its buffers and where it stands. Owned by the server's
// connection table and touched only on the loop thread; relayed calls hold it to answer later.

#include "Wire/Control.h"

#include "Runtime/Clock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::engine {

struct Conn {
    enum class Kind { control, http };
    // Moves only forward: open, then closing (close once the output is written), then for a
    // refused request draining (the answer is out and our side shut; what the client still sends
    // is read and dropped until it closes, so that closing never resets the connection under an
    // answer it has not read), then dead (dropped at the end of the pass), or straight to dead.
    enum class Phase { open, closing, draining, dead };

    Conn(int fd, Kind kind) : fd(fd), kind(kind) {}

    int fd;
    Kind kind;
    std::string inbuf;         // received and not yet consumed
    std::string outbuf;        // waiting to be written, from `written` on
    std::size_t written = 0;   // bytes at the front of outbuf already sent
    std::size_t scanned = 0;   // where the parser (or the line search) resumes
    std::size_t needed = 0;    // the parser runs again once inbuf holds this many bytes
    bool taken = false;        // the request has been parsed, refused, timed out or turned away
    bool drains = false;       // once answered, the client's remaining data is read before closing
    bool readShut = false;     // the client shut its side after sending; its answer still goes to it
    std::optional<rt::Clock::MonotonicTime> deadline;  // HTTP connections only
    Phase phase = Phase::open;

    std::size_t pendingOutput() const { return outbuf.size() - written; }
    std::string_view output() const { return std::string_view(outbuf).substr(written); }

    // Appends the message as one JSON line; a message that cannot be encoded sends nothing.
    void send(const wire::Control& message);
    // Removes the first n bytes of the output; a closing connection with nothing left dies.
    void wrote(std::size_t n);
    void closeAfterFlush();
    void kill() { phase = Phase::dead; }
    bool draining() const { return phase == Phase::draining; }
    bool dead() const { return phase == Phase::dead; }

private:
    // The output of a closing connection is all written.
    void finish();
};

}  // namespace vexo::engine
