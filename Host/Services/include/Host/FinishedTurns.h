#pragma once

// The inbox's `finished` items, one per session, named as the thread list names the session's
// thread. A turn often ends before its thread is listed (the list follows the agent's transcript a
// moment later), so an item named otherwise takes the thread's title once the list has one.
// Main thread.

#include "Kit/Notify.h"
#include "Kit/Sessions.h"
#include "Kit/Threads.h"

#include <vector>

namespace vexo::host {

// The item for a session that finished its turn or ended: titled as its thread is listed, else by
// its terminal's title, else by its agent's program.
Inbox::Item finishedTurnItem(const SessionInfo& session, const std::vector<ThreadSummary>& threads, Date now);

// Gives every finished item whose thread is now listed under another non-empty title that title,
// keeping its text, date and read mark.
void retitleFinishedTurns(Inbox& inbox, const std::vector<ThreadSummary>& threads);

}  // namespace vexo::host
