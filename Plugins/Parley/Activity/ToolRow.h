#pragma once

// One tool call of an agent's turn as a row of an open activity group: a header of status icon,
// title, summary, chevron and status word that opens to the call's command or input and its
// output, error or denial. Two layouts, chosen only by the theme's `toolRows` token: compact rows
// or the card look. Also the symbol and display title of a tool by its name as the agent wrote it
// (case-sensitive; an MCP tool shows as its server and tool, "files · read_text"). Main thread.

#include "Transcripts/Entry.h"

#include "UI/State.h"
#include "UI/View.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexo {
struct Appearance;
}

namespace vexo::parley {

struct ToolRow {
    transcripts::Tool tool;
    bool stopped = false;  // the user stopped this call
    ui::State<bool> open{false};
    ui::State<bool> hover{false};  // over the compact header

    ui::View body() const;

    // A stopped call failed because the user stopped it.
    bool isStoppedCall() const { return tool.failed && stopped; }
    // "Stopped", "Denied" or nothing.
    std::string statusWord() const;

    static std::string symbol(std::string_view name);
    static std::string title(std::string_view name);

private:
    ui::View state(const Appearance& appearance, bool compact) const;
    ui::View aceRow(const Appearance& appearance) const;
    ui::View cardRow(const Appearance& appearance) const;
    std::vector<ui::View> expanded(const Appearance& appearance, bool compact) const;
    static ui::View section(const Appearance& appearance, bool compact, const std::string& label, const std::string& text);
};

}  // namespace vexo::parley
