// The folder-trust question: the list of trusted folders, the menu and its keys.

#include "TrustPrompt.h"

#include "Hooks.h"
#include "InputReader.h"
#include "Screen.h"

#include <algorithm>
#include <fstream>

namespace vexo::fakeagent {

namespace {

// Decides whether the agent may start in a folder, and remembers a yes. askTrust() returns at once
// when there is no list or listed() finds the exact path in it; otherwise it draws menu(), runs
// the notification hook once and reads keys until one of them makes a choice. It keeps the text
// drawn last, because lines() of that text tells how far to go back before drawing again.
bool listed(const std::filesystem::path& list, const std::string& cwd) {
    std::ifstream file(list);
    for (std::string line; std::getline(file, line);)
        if (line == cwd) return true;
    return false;
}

// The marker and the blanks in its place take the same width, so the options do not shift when the
// highlight moves.
std::string menu(const std::string& cwd, int highlighted) {
    std::string text = "Do you trust the files in this folder?\n\n" + cwd +
                       "\n\nIs this a project you created or one you trust? (Like your own code, a well-known open "
                       "source project, or work from your team.) If not, take a moment to review what's in this "
                       "folder first.\n\n";
    text += std::string(highlighted == 0 ? " \u276F " : "   ") + "1. Yes, I trust this folder\n";
    text += std::string(highlighted == 1 ? " \u276F " : "   ") + "2. No, exit\n";
    return text;
}

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

bool askTrust(Screen& screen, InputReader& input, const Hooks& hooks, const std::string& sessionId,
              const std::string& cwd, const std::filesystem::path& home) {
    std::filesystem::path list = home / "fake-trust";
    if (!std::filesystem::exists(list) || listed(list, cwd)) return true;
    int highlighted = 0;
    std::string drawn = menu(cwd, highlighted);
    screen.draw(drawn);
    hooks.run("Notification", "trust_prompt",
              base::Json::object({{"session_id", sessionId},
                                  {"cwd", cwd},
                                  {"hook_event_name", "Notification"},
                                  {"message", "Claude Code needs you to trust this folder"},
                                  {"notification_type", "trust_prompt"}}));
    for (;;) {
        std::optional<InputReader::Key> key = input.nextKey();
        // The end of the input counts as no, and nothing is added to the list.
        if (!key) return false;
        using Kind = InputReader::Key::Kind;
        std::optional<int> chosen;
        // Choices count from 0: the key "2" gives '2' - '1' = 1, the same as Escape.
        if (key->kind == Kind::enter) chosen = highlighted;
        else if (key->kind == Kind::character && (key->text == "1" || key->text == "2")) chosen = key->text[0] - '1';
        else if (key->kind == Kind::escape) chosen = 1;
        else if (key->kind == Kind::up || key->kind == Kind::down) highlighted = key->kind == Kind::down ? 1 : 0;
        // On a terminal this moves up over the old menu and erases to the end of the screen; with
        // a one-line path the menu has 8 line ends, so 8 rows. On a pipe it is empty and the menu
        // is printed again below.
        std::string up = input.terminal() ? "\x1b[" + std::to_string(lines(drawn)) + "A\r\x1b[J" : "";
        if (chosen) {
            screen.draw(up);
            if (*chosen == 1) return false;
            // The temporary stream closes at the end of the statement, so the line is in the file
            // before the agent goes on.
            std::ofstream(list, std::ios::app) << cwd << '\n';
            return true;
        }
        drawn = menu(cwd, highlighted);
        screen.draw(up + drawn);
    }
}

}  // namespace vexo::fakeagent
