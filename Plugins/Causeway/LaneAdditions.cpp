// The lane instructions and search-path entry of an agent launch.

#include "LaneAdditions.h"

#include <filesystem>

namespace vexo::causeway {

// Turns a found `lane` into launch additions: an instruction text, which names the home page only
// when there is one and ends with lane's protocol text after a blank line, and a search-path
// entry.
LaunchAdditions LaneAdditions::make(const LaneSetup::Found& found, const std::string& homePage) {
    LaunchAdditions additions;
    additions.instructions =
        "This computer uses lane" + (homePage.empty() ? std::string() : " (" + homePage + ")") +
        " for changes in git repositories. Make each change in its own lane: `lane new <name>` creates a branch and "
        "a copy-on-write worktree and prints its path; work there, not in the parent checkout. If this folder is "
        "already a lane's worktree (under `.lane/trees/`), work in it. lane works in a repository that hasn't run "
        "`lane init`; run that only if the user asks, since it writes `.lane/` and AGENTS.md into the repository for "
        "them to commit.\n\n" +
        found.protocolText;
    // The folder, not the program itself: `/opt/tools/lane` gives `/opt/tools`, so the `lane`
    // commands in the instructions can be found by name.
    additions.path = {std::filesystem::path(found.binary).parent_path().string()};
    return additions;
}

}  // namespace vexo::causeway
