// The start-up facts and the conversation loop every fake agent shares.

#include "Conversation.h"

#include "InputReader.h"
#include "Screen.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace vexo::fakeagent {

// Supplies the folder name and terminal width an agent starts with, and runs its conversation. In
// converse the caller's answer function handles a prompt and decides by its result whether to go
// on. Prompts are trimmed before they reach it, and blank ones are dropped. Both ways out of the
// conversation end with the farewell.
std::string workingFolder() {
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (error) throw StartError("error: cannot read the working folder");
    const char* pwd = std::getenv("PWD");
    struct stat a{}, b{};
    // PWD is only a claim, so it is used when it is absolute and has the same device and inode as
    // ".". If /link points to /real, a shell in /link gives "/link", while a stale PWD falls back
    // to the resolved path.
    if (pwd && pwd[0] == '/' && ::stat(pwd, &a) == 0 && ::stat(".", &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        return pwd;
    return here.string();
}

int terminalWidth(int fd) {
    winsize size{};
    // A width below 20, including the 0 some terminals report, counts as unknown: 19 gives 80, 20
    // gives 20.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text has to return here, since substr would throw with npos as its start.
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void converse(Screen& screen, InputReader& input, const std::string& cwd, const std::optional<std::string>& opening,
              const std::function<bool(const std::string& prompt)>& answer) {
    screen.welcome(cwd);
    // The order matters: answer runs only for a prompt that is not blank, and only its false
    // result ends the conversation here.
    if (opening && !trimmed(*opening).empty() && !answer(trimmed(*opening))) {
        screen.farewell();
        return;
    }
    screen.showInputBox("");
    while (std::optional<std::string> line = input.nextLine([&](const std::string& typed) { screen.updateInput(typed); })) {
        std::string prompt = trimmed(*line);
        if (prompt == "/exit") break;
        if (prompt.empty()) {
            // Clears the typed blanks in the box already shown; a new box is drawn only after an
            // answer.
            screen.updateInput("");
            continue;
        }
        if (!answer(prompt)) break;
        screen.showInputBox("");
    }
    screen.farewell();
}

}  // namespace vexo::fakeagent
