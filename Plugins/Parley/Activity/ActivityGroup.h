#pragma once

// One run of an agent's thinking and tool calls between two messages, told as one English line
// ("Ran 2 commands, read 3 files, 1 failed") while the agent is done with it, or as the call it is
// still waiting on ("Reading notes.md"), with a chevron that opens the group to a row per
// thinking block and tool call. `doing` is the present-tense line of the call running now, which
// the working row shows; `isDenied` tells a call the user refused. Views rebuilt at every draw;
// open and hover live as long as the group's identity on the page. Main thread.

#include "Home/Row.h"

#include "UI/State.h"
#include "UI/View.h"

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
    ui::State<bool> open{false};
    ui::State<bool> hover{false};

    ui::View body() const;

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

// One block of thinking in an open group: "Thinking", opening to the text.
struct ThinkingRow {
    std::string text;
    ui::State<bool> open{false};

    ui::View body() const;
};

}  // namespace vexo::parley
