// A plain terminal tab's title from what its terminal reports, one sequence of reports per case.

#include "Sessions/TerminalTitle.h"

#include "Base/UserFolders.h"

#include <gtest/gtest.h>

namespace vexo::host {
namespace {

TerminalEvent title(std::string text) { return {TerminalEvent::Title{std::move(text)}}; }
// `own` marks the terminal's own shell back at its prompt, when the folder is shown; left false,
// the name is that of a program running in the shell.
TerminalEvent program(std::string name, bool own = false) { return {TerminalEvent::Program{std::move(name), own}}; }
TerminalEvent folder(std::string path) { return {TerminalEvent::WorkingDirectory{std::move(path)}}; }

TEST(TerminalTitle, FollowsTheProgramItsOwnTitleAndTheShellsFolder) {
    struct Case {
        const char* name;
        std::vector<TerminalEvent> events;
        std::string shown;
    };
    // Looked up at run time, because the folder that is shown as "~" differs from user to user.
    const std::string home = base::homeFolder().string();
    const std::vector<Case> cases{
        {"the shell at its prompt shows its folder", {program("bash", true)}, "app"},
        {"a program shows its name", {program("bash", true), program("codex")}, "codex"},
        {"a program's own title wins", {program("codex"), title("Codex: fixing tests")}, "Codex: fixing tests"},
        {"an empty title changes nothing", {program("codex"), title("")}, "codex"},
        {"the shell back shows its folder again", {program("codex"), title("Codex"), program("bash", true)}, "app"},
        {"a folder change at the prompt", {program("bash", true), folder("/srv/www/")}, "www"},
        {"a folder change under a program", {program("vim"), folder("/srv")}, "vim"},
        {"the home folder", {program("bash", true), folder(home)}, "~"},
        {"the root folder", {program("bash", true), folder("/")}, "/"},
        {"the shell's own title", {program("bash", true), title("me@box: ~/app")}, "me@box: ~/app"},
    };
    for (const Case& c : cases) {
        // A new title per case keeps reports from leaking into the next. The starting folder is
        // why cases without a folder report expect "app".
        TerminalTitle shown("/work/app");
        std::string last;
        // `take` answers just when the shown title changes, so `last` keeps the latest answer.
        // With "codex" and then an empty title, the second call gives nothing and `last` stays
        // "codex".
        for (const TerminalEvent& event : c.events)
            if (std::optional<std::string> changed = shown.take(event)) last = *changed;
        EXPECT_EQ(last, c.shown) << c.name;
    }
}

TEST(TerminalTitle, TellsOnlyAChange) {
    TerminalTitle shown("/work/app");
    EXPECT_EQ(shown.take(program("bash", true)), "app");
    EXPECT_EQ(shown.take(program("bash", true)), std::nullopt);
    EXPECT_EQ(shown.take(TerminalEvent{TerminalEvent::Bell{}}), std::nullopt);
    // The program's title equals the folder name already shown, so there is no change to tell,
    // although its source is a different one.
    EXPECT_EQ(shown.take(title("app")), std::nullopt);
}

}  // namespace
}  // namespace vexo::host
