#pragma once

// One run of an agent's thinking and tool calls between two messages, told as one English line
// ("Ran 2 commands, read 3 files, 1 failed") while the agent is done with it, or as the call it is
// still waiting on ("Reading notes.md"). `doing` is the present-tense line of the call running
// now, which the working row shows; `isDenied` tells a call the user refused. Values rebuilt at
// every draw, main thread.

#include "Home/Row.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::parley {

struct ActivityGroup {
    std::vector<SharedEntry> entries;
    std::optional<std::string> cwd;
    std::set<std::string> stopped;  // ids of calls the user stopped
    bool live = false;              // the thread's last row while the agent works

    // Every entry but the calls still without a result.
    std::vector<SharedEntry> done() const;
    // The last call still without a result.
    const transcripts::Tool* running() const;
    // The symbol of the first call; "brain" for thinking alone.
    std::string icon() const;
    // The header line.
    std::string summary() const;

    // Ends in "…"; backticks mark a code span, for the working row reads it as markdown.
    static std::string doing(const transcripts::Tool& tool);
    static bool isDenied(const transcripts::Tool& tool);
};

}  // namespace vexo::parley
