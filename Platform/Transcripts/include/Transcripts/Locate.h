#pragma once

// Where a thread's transcript lies: the Claude Code transcript of a thread id (in the folder's
// transcript folder, else anywhere under "projects"), the Codex rollout of a thread (through the
// Codex provider's link file, under "sessions" or "archived_sessions"), and the search over both.
// An id that is not one plain path component is never looked up: ids come from tab states and
// other plug-ins. Pure functions of the environment and the file system; any thread; nothing
// throws.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::transcripts {

struct Located {
    std::filesystem::path file;
    std::string agent;  // "claude" or "codex"

    friend bool operator==(const Located&, const Located&) = default;
};

struct Locate {
    static std::filesystem::path claudeHome();
    static std::filesystem::path codexHome();
    // The transcript folder key of a folder path.
    static std::string dir(std::string_view folder);

    // The folder's transcript folder (the path as given, then with its links resolved); then, when
    // `everywhere`, every folder under "projects" in listing order.
    static std::optional<std::filesystem::path> claude(std::string_view id, const std::optional<std::string>& folder,
                                                       bool everywhere = true);
    // The rollout whose name ends in "-" + the Codex id + ".jsonl" under "sessions", then under
    // "archived_sessions". The Codex id is the first line of the thread's link file (none while it
    // is empty), or the thread id itself when there is no readable link file.
    static std::optional<std::filesystem::path> codex(std::string_view id);

    // Claude Code first; Codex only for searches `everywhere`. An agent of "claude" searches Claude
    // Code only, "codex" Codex only.
    static std::optional<Located> log(std::string_view id, const std::optional<std::string>& agent,
                                      const std::optional<std::string>& folder, bool everywhere);
};

}  // namespace vexo::transcripts
