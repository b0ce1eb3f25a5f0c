#pragma once

// One tool call of an agent's turn as a row of an open activity group: its symbol and display
// title by the tool's name as the agent wrote it (case-sensitive; an MCP tool shows as its server
// and tool, "files · read_text"), and whether the user stopped or refused it. Main thread.

#include "Transcripts/Entry.h"

#include <string>
#include <string_view>

namespace vexo::parley {

struct ToolRow {
    transcripts::Tool tool;
    bool stopped = false;  // the user stopped this call

    // A stopped call failed because the user stopped it.
    bool isStoppedCall() const { return tool.failed && stopped; }
    // "Stopped", "Denied" or nothing.
    std::string statusWord() const;

    static std::string symbol(std::string_view name);
    static std::string title(std::string_view name);
};

}  // namespace vexo::parley
