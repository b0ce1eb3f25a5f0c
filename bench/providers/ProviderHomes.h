#pragma once

// Generated homes of the Codex CLI and of the Copilot CLI for the providers' benchmark: 300
// threads each, their files written the way the CLIs write them, sizes spread from 100 KB to the
// largest asked for, and host links for part of the Codex threads.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vexo::bench {

struct ProviderHomes {
    std::filesystem::path root;
    std::filesystem::path codexHome;
    std::filesystem::path codexLinks;
    std::filesystem::path copilotHome;
    std::filesystem::path copilotSupport;
    std::vector<std::filesystem::path> rollouts;  // newest first
    std::vector<std::filesystem::path> events;    // newest first
    std::size_t totalBytes = 0;

    // `threads` per provider, the largest file `largestMB`; made in a fresh temporary folder. With
    // `longLineMB`, the newest thread of each ends in one tool output line of that size: a JSON
    // array of numbers (`arrayLine`) or one text.
    static ProviderHomes make(std::size_t threads, std::size_t largestMB, std::size_t longLineMB = 0,
                              bool arrayLine = false);
    void remove() const;
};

}  // namespace vexo::bench
