#pragma once

// What the end of one Codex rollout (the Codex CLI's JSON-lines transcript of a thread) says: the
// latest prompt the person typed, the latest reply of the agent, and whether a turn is running.
// Gathered while the tail reader walks the records from the newest backwards. Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace vexo::base {
class Json;
}

namespace vexo::quillbridge {

struct Tail {
    std::optional<std::string> lastPrompt;  // trimmed
    bool busy = false;                      // a turn has started and not yet ended
    std::optional<std::string> reply;       // the newest non-blank assistant message, untrimmed

    friend bool operator==(const Tail&, const Tail&) = default;
};

// Collects a Tail from records handed to it newest first.
class TailVisitor {
public:
    // Takes one record; true once the summary is complete.
    bool visit(const base::Json& record);
    const Tail& tail() const { return tail_; }

private:
    Tail tail_;
    bool decided_ = false;  // the newest turn event has been seen
};

// The summary of the rollout at `path`; an empty one when it cannot be read.
Tail tail(const std::filesystem::path& path);

// The user prompt one record's payload carries, trimmed; none for other payloads, blank ones and
// texts the CLI adds itself (they begin with "<").
std::optional<std::string> prompt(const base::Json& payload);

}  // namespace vexo::quillbridge
