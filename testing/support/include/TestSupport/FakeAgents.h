#pragma once

// The fake agents under their real names ("claude", "codex", "copilot") in a folder of their own,
// so a PATH that starts with it runs an agent's command line as the host's terminal would.

#include "TestSupport/BuildFolders.h"

#include <filesystem>
#include <utility>

namespace vexo::testing {

// Makes the folder with the three links; returns it.
inline std::filesystem::path linkFakeAgents(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (auto [name, program] : {std::pair{"claude", "fake-claude"}, std::pair{"codex", "fake-codex"},
                                 std::pair{"copilot", "fake-copilot"}})
        std::filesystem::create_symlink(outputFolder() / program, folder / name);
    return folder;
}

}  // namespace vexo::testing
