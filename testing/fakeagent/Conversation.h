#pragma once

// What every fake agent does once it has started: it names its working folder as the shell that
// started it does, fits its screen to the terminal, and holds the conversation: the welcome, the
// opening prompt, then each typed line until "/exit" or the end of the input.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vexo::fakeagent {

class InputReader;
class Screen;

class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $PWD when it is this folder (a folder reached through a symbolic link keeps the name it was
// given), else the resolved path. Throws StartError when the folder cannot be read.
std::string workingFolder();

// The terminal's width in columns; 80 when `fd` is no terminal or a narrow one.
int terminalWidth(int fd);

std::string trimmed(const std::string& text);

// Answers the opening prompt when it is not blank, then every typed line; `answer` shows the
// exchange on the screen and returns false when the input ended during its turn. Returns when the
// input ends or "/exit" is typed.
void converse(Screen& screen, InputReader& input, const std::string& cwd, const std::optional<std::string>& opening,
              const std::function<bool(const std::string& prompt)>& answer);

}  // namespace vexo::fakeagent
