#pragma once

// What a Copilot CLI session's event log (its events.jsonl) says: the working folder, the first and
// the latest prompt, the time of the latest turn, whether a turn is running, whether the session
// ran non-interactively, and the agent's latest reply. A forward pass over the head of the log and
// a backward pass from its end, each stopping once it has all it can learn. Any thread.

#include "Kit/Forward.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vexo::base {
class Json;
}

namespace vexo::wingman {

struct Summary {
    std::optional<std::string> cwd;
    std::optional<std::string> firstPrompt;
    std::optional<std::string> lastPrompt;
    std::optional<Date> turn;  // the newest user or assistant message with a readable time
    bool busy = false;         // the newest turn boundary is a turn start
    bool headless = false;     // the CLI ran in its non-interactive mode
    std::optional<std::string> reply;  // the newest non-blank assistant message, untrimmed

    friend bool operator==(const Summary&, const Summary&) = default;
};

// The summary of the log at `events`; the empty one when it cannot be read.
Summary summarize(const std::filesystem::path& events);

// The prompt of a user message's "data": its text "content" trimmed; none when blank or when it
// begins with "<" (texts the CLI adds itself).
std::optional<std::string> prompt(const base::Json* data);

}  // namespace vexo::wingman
