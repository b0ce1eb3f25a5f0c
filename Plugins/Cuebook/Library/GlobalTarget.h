#pragma once

// One agent's global instructions file and how it relates to a library's global instructions:
// linked to it, a copy of it, something else, or nothing. Claude Code and Codex read theirs in
// their configuration homes (the ones the host hands every agent), the Copilot CLI in COPILOT_HOME.
// Plain values; any thread (paths read the environment).

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cuebook {

struct GlobalTarget {
    enum class Agent { claude, codex, copilot };
    enum class State { linked, same, differs, missing };

    Agent agent = Agent::claude;
    std::filesystem::path path;
    State state = State::missing;

    // The agent's display name, also the target's identity.
    std::string id() const;

    // The three agents' files in agent order, read afresh on every call.
    static std::vector<std::pair<Agent, std::filesystem::path>> paths();
    // How the file at `path` relates to `source` (a path with its links resolved).
    static State stateOf(const std::filesystem::path& path, const std::filesystem::path& source);

    friend bool operator==(const GlobalTarget&, const GlobalTarget&) = default;
};

std::string_view displayName(GlobalTarget::Agent agent);

}  // namespace cuebook
