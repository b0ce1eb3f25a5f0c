#pragma once

// Reading typed lines from standard input, a terminal or a pipe. A line ends at "\r", "\n" or
// "\r\n"; text between the bracketed-paste markers (ESC [200~ ... ESC [201~) is taken whole, its
// line breaks included, so a pasted message is sent by the Enter after it. Other escape sequences
// are dropped; Backspace deletes a character, Ctrl-U the line, and Ctrl-D on an empty line ends
// the input. On a terminal, echo and line editing are switched off while the reader lives, so the
// box shows the text (`onEdit`). SIGINT, SIGTERM and SIGHUP end the input too, so the agent can
// clean up before it exits.
//
// While a question is open the agent reads single keys instead (`nextKey`): characters, Enter,
// Tab, the arrows, Backspace and a lone Escape; bytes read past a line wait for the next call.

#include <termios.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace vexo::fakeagent {

class InputReader {
public:
    explicit InputReader(int fd);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    bool terminal() const { return terminal_; }

    // The next line; nothing at the end of the input or on a signal. `onEdit` gets the line so far
    // after each change.
    std::optional<std::string> nextLine(const std::function<void(const std::string&)>& onEdit);

    struct Key {
        enum class Kind { character, enter, tab, up, down, escape, backspace };
        Kind kind;
        std::string text;  // the character's bytes
    };
    // The next key; nothing at the end of the input or on a signal.
    std::optional<Key> nextKey();

private:
    enum class State { text, escape, csi, ss3 };
    enum class Step { more, line, end };

    Step feed(unsigned char byte);
    // Reads what is there into `unread_`, waiting at most `timeoutMs` (-1: for ever); false at the
    // end of the input, on a signal or when nothing came in time.
    bool fill(int timeoutMs);
    std::optional<unsigned char> nextByte(int timeoutMs);

    int fd_;
    bool terminal_ = false;
    termios saved_{};
    State state_ = State::text;
    std::string sequence_;
    bool pasting_ = false;
    bool afterCR_ = false;
    std::string line_;
    std::deque<std::string> ready_;  // lines typed ahead
    bool ended_ = false;
    bool signalled_ = false;
    std::deque<unsigned char> unread_;
};

}  // namespace vexo::fakeagent
