#pragma once

// What a fake agent draws: a welcome line, the conversation ("❯ " before each prompt, "⏺ "
// before each answer, continuation lines indented by two spaces) and the input box, a "❯ " line
// between two full-width rules of "─", as the agent's screen readers expect. On a terminal the box
// is redrawn in place and the typed text is echoed in it; on a pipe everything is plain lines.

#include <string>
#include <string_view>

namespace vexo::fakeagent {

class Screen {
public:
    // Writes to `fd`, a terminal or not; `width` is the rule length; `name` is the program's.
    Screen(int fd, bool terminal, int width, std::string name = "fake-claude");

    void welcome(const std::string& cwd);
    // Draws the box below the conversation, holding `typed`.
    void showInputBox(const std::string& typed);
    // Shows `typed` in the box drawn last (terminal only; a pipe gets nothing).
    void updateInput(const std::string& typed);
    // Takes the box away and adds one exchange to the conversation.
    void showExchange(const std::string& prompt, const std::string& answer);
    void error(const std::string& text);
    void farewell();
    // Takes the box away and writes the text as it is (a question drawn over the conversation).
    void draw(std::string_view text);

private:
    void write(std::string_view text);
    void clearBox();

    int fd_;
    std::string name_;
    bool terminal_;
    int width_;
    bool boxShown_ = false;
};

// A box rule of `width` "─".
std::string rule(int width);
// The text shown as `lead` + the first line and two spaces + each further line.
std::string block(std::string_view lead, const std::string& text);

}  // namespace vexo::fakeagent
