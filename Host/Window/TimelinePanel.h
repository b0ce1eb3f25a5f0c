#pragma once

// The host's timeline as a left-sidebar panel: what the timeline providers tell of the last week
// (commits that landed, runs of automations, ...), newest first with episodes folded, each line
// opening what it is about. It is asked for when the panel first shows and again on "Refresh".
// Main thread.

#include "Window/WindowState.h"

#include "UI/View.h"

namespace vexo::host {

struct TimelinePanel {
    WindowServices services;
    ui::View body() const;
};

// Asks the timeline providers again, unless an answer is awaited.
void refreshTimeline(const WindowServices& services);

}  // namespace vexo::host
