// Drawing the fake agent's conversation and input box.

#include "Screen.h"

#include <unistd.h>

#include <cerrno>

namespace vexo::fakeagent {

namespace {

std::size_t codePoints(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
    return count;
}

// Only the last line of the typed text shows in the box.
std::string lastLine(const std::string& typed) {
    std::size_t newline = typed.rfind('\n');
    return newline == std::string::npos ? typed : typed.substr(newline + 1);
}

}  // namespace

std::string rule(int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += "─";
    return out;
}

std::string block(std::string_view lead, const std::string& text) {
    std::string out(lead);
    for (char c : text) {
        out += c;
        if (c == '\n') out += "  ";
    }
    return out + "\n";
}

Screen::Screen(int fd, bool terminal, int width, std::string name)
    : fd_(fd), name_(std::move(name)), terminal_(terminal), width_(width) {
    // Pastes arrive wrapped in markers, so a pasted line break does not send the message.
    if (terminal_) write("\x1b[?2004h");
}

void Screen::welcome(const std::string& cwd) {
    write("✻ Welcome to " + name_ + ", an echo agent for tests\n\n  cwd: " + cwd + "\n\n");
}

void Screen::showInputBox(const std::string& typed) {
    std::string line = "❯ " + lastLine(typed);
    write(rule(width_) + "\n" + line + "\n" + rule(width_) + "\n  ? for shortcuts");
    if (terminal_) {
        // Back to the input line, after the text typed so far.
        write("\x1b[2A\r\x1b[" + std::to_string(codePoints(line)) + "C");
    } else {
        write("\n");
    }
    boxShown_ = true;
}

void Screen::updateInput(const std::string& typed) {
    if (terminal_ && boxShown_) write("\r\x1b[2K❯ " + lastLine(typed));
}

void Screen::clearBox() {
    // From the input line: up to the top rule, then erase everything below.
    if (terminal_ && boxShown_) write("\x1b[1A\r\x1b[J");
    boxShown_ = false;
}

void Screen::showExchange(const std::string& prompt, const std::string& answer) {
    clearBox();
    write(block("❯ ", prompt) + "\n" + block("⏺ ", answer) + "\n");
}

void Screen::error(const std::string& text) {
    clearBox();
    write(block("⏺ ", "Error: " + text) + "\n");
}

void Screen::draw(std::string_view text) {
    clearBox();
    write(text);
}

void Screen::farewell() {
    clearBox();
    if (terminal_) write("\x1b[?2004l");
}

void Screen::write(std::string_view text) {
    while (!text.empty()) {
        ssize_t put = ::write(fd_, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // nobody reads the screen any more: the conversation goes on regardless
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

}  // namespace vexo::fakeagent
