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

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void watchSignals() {
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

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
        raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        terminal_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
}

InputReader::~InputReader() {
    if (terminal_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

std::optional<std::string> InputReader::nextLine(const std::function<void(const std::string&)>& onEdit) {
    for (;;) {
        if (!ready_.empty()) {
            std::string line = std::move(ready_.front());
            ready_.pop_front();
            return line;
        }
        if (ended_) return std::nullopt;

        pollfd watch[2] = {{.fd = fd_, .events = POLLIN, .revents = 0},
                           {.fd = signalPipe[0], .events = POLLIN, .revents = 0}};
        if (::poll(watch, signalPipe[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            continue;
        }
        if (signalPipe[0] >= 0 && (watch[1].revents & POLLIN)) {
            // A signal: stop at once, whatever was typed ahead.
            ready_.clear();
            ended_ = true;
            continue;
        }
        unsigned char buffer[4096];
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            // The end of the input still sends what was typed without a line end.
            ended_ = true;
            if (!line_.empty()) ready_.push_back(std::exchange(line_, {}));
            continue;
        }
        std::string before = line_;
        for (ssize_t i = 0; i < got && !ended_; ++i) {
            Step step = feed(buffer[i]);
            if (step == Step::line) ready_.push_back(std::exchange(line_, {}));
            if (step == Step::end) ended_ = true;
        }
        if (ready_.empty() && line_ != before) onEdit(line_);
    }
}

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
            if (byte == '~' && sequence_ == "200") pasting_ = true;
            if (byte == '~' && sequence_ == "201") pasting_ = false;
        } else {
            sequence_ += static_cast<char>(byte);
        }
        return Step::more;
    case State::text:
        break;
    }

    bool wasCR = std::exchange(afterCR_, false);
    if (byte == 0x1B) {
        state_ = State::escape;
        return Step::more;
    }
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
        return line_.empty() ? Step::end : Step::more;
    default:
        if (byte >= 0x20 || byte == '\t') line_ += static_cast<char>(byte);
        return Step::more;
    }
}

}  // namespace vexo::fakeagent
