#pragma once

// One Codex thread as the Codex CLI's state database lists it.

#include "Base/Dates.h"

#include <optional>
#include <string>

namespace vexo::quillbridge {

struct Row {
    std::string id;       // never empty
    std::string rollout;  // the rollout file's path; it existed when the row was read
    base::Date created;
    base::Date updated;
    std::string source;  // "cli", "vscode", ...; empty when not set
    std::string cwd;     // empty when not set
    std::optional<std::string> name;
    std::optional<std::string> firstPrompt;  // at most 400 characters

    friend bool operator==(const Row&, const Row&) = default;
};

}  // namespace vexo::quillbridge
