// Turning the bytes of standard input into typed lines, with the terminal in raw mode.

#include "InputReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vexo::fakeagent {

namespace {

// Collects bytes from the descriptor in unread_ and turns them into edited lines or, for
// questions, into single keys. Both ways draw on the same queue, so input typed ahead of a
// question is not lost between them. Signals arrive through this process-wide pipe, which fill
// polls together with the input; -1 means it is not open. Once ended_ is set, fill brings no more
// bytes.
int signalPipe[2] = {-1, -1};

// Does nothing but write a byte, as a handler may only call async-signal-safe functions. errno is
// restored because the interrupted code may be about to read it.
void onSignal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void watchSignals() {
    // A later reader shares the pipe and handlers of the first. If the pipe cannot be made, no
    // handler is installed and the signals keep their former effect.
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

// Removes one UTF-8 character: the continuation bytes (10xxxxxx) first, then the lead byte. For
// "é", C3 A9, both go; for "a" only the one byte.
void dropLastCharacter(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

}  // namespace

InputReader::InputReader(int fd) : fd_(fd) {
    watchSignals();
    if (::isatty(fd_) && ::tcgetattr(fd_, &saved_) == 0) {
        termios raw = saved_;
        // Signals stay on: Ctrl-C still interrupts, and reaches the clean exit above.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        // Without ICRNL, Enter arrives as a carriage return and stays distinct from a line feed;
        // without IXON, Ctrl-S and Ctrl-Q come through as bytes.
        raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // Remembered so that the destructor restores the settings only if they were changed.
        terminal_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
}

InputReader::~InputReader() {
    if (terminal_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

// Returns true only after adding at least one byte to unread_. False means a timeout or the end,
// which callers tell apart by ended_; a timeout of -1 waits without limit.
bool InputReader::fill(int timeoutMs) {
    for (;;) {
        if (ended_) return false;
        pollfd watch[2] = {{.fd = fd_, .events = POLLIN, .revents = 0},
                           {.fd = signalPipe[0], .events = POLLIN, .revents = 0}};
        int ready = ::poll(watch, signalPipe[0] >= 0 ? 2 : 1, timeoutMs);
        if (ready < 0) {
            // Polling again after an interruption lets the handler's byte be seen in the pipe.
            if (errno == EINTR) continue;
            ended_ = true;
            return false;
        }
        if (ready == 0) return false;
        if (signalPipe[0] >= 0 && (watch[1].revents & POLLIN)) {
            // A signal: stop at once, whatever was typed ahead.
            ready_.clear();
            unread_.clear();
            signalled_ = true;
            ended_ = true;
            return false;
        }
        unsigned char buffer[4096];
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        unread_.insert(unread_.end(), buffer, buffer + got);
        return true;
    }
}

std::optional<std::string> InputReader::nextLine(const std::function<void(const std::string&)>& onEdit) {
    for (;;) {
        if (!ready_.empty()) {
            std::string line = std::move(ready_.front());
            ready_.pop_front();
            return line;
        }
        if (unread_.empty() && !fill(-1)) {
            // The end of the input still sends what was typed without a line end.
            if (!line_.empty() && !signalled_) {
                // "abc" at the end of the input becomes one last line; line_ is then empty, so the
                // next call returns nothing.
                ready_.push_back(std::exchange(line_, {}));
                continue;
            }
            return std::nullopt;
        }
        std::string before = line_;
        // Up to the first line end: what follows may be keys for a question the line opens.
        while (!unread_.empty() && ready_.empty() && !ended_) {
            unsigned char byte = unread_.front();
            unread_.pop_front();
            Step step = feed(byte);
            if (step == Step::line) ready_.push_back(std::exchange(line_, {}));
            if (step == Step::end) ended_ = true;
        }
        // Reported once per batch of bytes, not per byte, and not when a line was completed.
        if (ready_.empty() && line_ != before) onEdit(line_);
        if (ended_ && ready_.empty()) return std::nullopt;
    }
}

std::optional<unsigned char> InputReader::nextByte(int timeoutMs) {
    if (unread_.empty() && !fill(timeoutMs)) return std::nullopt;
    unsigned char byte = unread_.front();
    unread_.pop_front();
    return byte;
}

std::optional<InputReader::Key> InputReader::nextKey() {
    using Kind = Key::Kind;
    for (;;) {
        std::optional<unsigned char> byte = nextByte(-1);
        if (!byte) return std::nullopt;
        switch (*byte) {
        case '\r':
        case '\n':
            return Key{Kind::enter, {}};
        case '\t':
            return Key{Kind::tab, {}};
        case 0x7F:
        case 0x08:
            return Key{Kind::backspace, {}};
        case 0x1B: {
            // A lone Escape is one that nothing follows at once.
            std::optional<unsigned char> next = nextByte(50);
            // No byte can mean the wait ran out or the input ended; only the former is an Escape
            // key.
            if (!next) {
                if (ended_) return std::nullopt;
                return Key{Kind::escape, {}};
            }
            if (*next != '[' && *next != 'O') continue;
            std::optional<unsigned char> final;
            // Skips parameters up to the final byte, so ESC [ 1 ; 5 A still counts as up. If the
            // sequence breaks off, final is empty and the key is dropped.
            while ((final = nextByte(50)) && !(*final >= 0x40 && *final <= 0x7E)) {
            }
            if (final == 'A') return Key{Kind::up, {}};
            if (final == 'B') return Key{Kind::down, {}};
            continue;
        }
        default:
            // One key per byte, so a multi-byte character comes as several keys; other control
            // bytes are passed over.
            if (*byte >= 0x20) return Key{Kind::character, std::string(1, static_cast<char>(*byte))};
        }
    }
}

// Keeps its state in members, so a sequence split across two reads is still recognized.
InputReader::Step InputReader::feed(unsigned char byte) {
    switch (state_) {
    case State::escape:
        if (byte == '[') {
            state_ = State::csi;
            sequence_.clear();
        } else if (byte == 'O') {
            state_ = State::ss3;
        } else {
            state_ = State::text;  // Alt+key or a lone Escape: dropped
        }
        return Step::more;
    case State::ss3:
        state_ = State::text;
        return Step::more;
    case State::csi:
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::text;
            // ESC [ 200 ~ and ESC [ 201 ~ are the terminal's bracketed paste marks.
            if (byte == '~' && sequence_ == "200") pasting_ = true;
            if (byte == '~' && sequence_ == "201") pasting_ = false;
        } else {
            sequence_ += static_cast<char>(byte);
        }
        return Step::more;
    case State::text:
        break;
    }

    // Makes CR LF one line end: for "a\r\n" the CR completes the line and the LF right after it is
    // swallowed.
    bool wasCR = std::exchange(afterCR_, false);
    if (byte == 0x1B) {
        state_ = State::escape;
        return Step::more;
    }
    // Inside a paste a line end is text and does not send the line: "x\r\ny" becomes x, a line
    // feed, y.
    if (pasting_) {
        if (byte == '\r') {
            line_ += '\n';
            afterCR_ = true;
        } else if (!(byte == '\n' && wasCR)) {
            line_ += static_cast<char>(byte);
        }
        return Step::more;
    }
    switch (byte) {
    case '\r':
        afterCR_ = true;
        return Step::line;
    case '\n':
        return wasCR ? Step::more : Step::line;
    case 0x7F:
    case 0x08:
        dropLastCharacter(line_);
        return Step::more;
    case 0x15:
        line_.clear();
        return Step::more;
    case 0x04:
        // Ctrl-D ends the input only on an empty line; otherwise it does nothing.
        return line_.empty() ? Step::end : Step::more;
    default:
        if (byte >= 0x20 || byte == '\t') line_ += static_cast<char>(byte);
        return Step::more;
    }
}

}  // namespace vexo::fakeagent
