// Finished turns in the inbox, named after their threads.

#include "Host/FinishedTurns.h"

#include <algorithm>
#include <string_view>

namespace vexo::host {

namespace {

constexpr std::string_view kFinishedPrefix = "vexo.finished.";

// A thread listed without a title counts as not listed, so callers fall back to the title they
// have. The pointer leads into the given list and is good no longer than that list.
const ThreadSummary* listedThread(const std::vector<ThreadSummary>& threads, const std::string& id) {
    auto listed = std::ranges::find_if(threads, [&](const ThreadSummary& thread) { return thread.id == id; });
    return listed != threads.end() && !listed->title.empty() ? &*listed : nullptr;
}

}  // namespace

Inbox::Item finishedTurnItem(const SessionInfo& session, const std::vector<ThreadSummary>& threads, Date now) {
    Inbox::Item item;
    // The prefix marks the item as one of these; retitleFinishedTurns leaves items without it
    // alone.
    item.id = std::string(kFinishedPrefix) + session.id.rawValue;
    // The title comes from the thread list, else the session, else its agent's name, else "Agent".
    if (const ThreadSummary* listed = listedThread(threads, session.id.rawValue)) item.title = listed->title;
    else item.title = session.title.value_or(session.agent.value_or("Agent"));
    const bool ended = session.activity.state() == SessionActivity::State::ended;
    item.body = ended ? "The session ended." : "Finished its turn" + (session.folder ? " in " + *session.folder : "") + ".";
    item.kind = Inbox::Item::Kind::finished;
    item.thread = session.id.rawValue;
    item.date = now;
    return item;
}

void retitleFinishedTurns(Inbox& inbox, const std::vector<ThreadSummary>& threads) {
    // Changed items are copied here and added after the loop, so the inbox isn't changed while its
    // items are being walked.
    std::vector<Inbox::Item> retitled;
    for (const Inbox::Item& item : inbox.items()) {
        if (item.kind != Inbox::Item::Kind::finished || !item.thread || !item.id.starts_with(kFinishedPrefix)) continue;
        const ThreadSummary* listed = listedThread(threads, *item.thread);
        // Skipping equal titles means a change in the thread list that renames nothing leaves the
        // inbox untouched.
        if (!listed || listed->title == item.title) continue;
        retitled.push_back(item);
        retitled.back().title = listed->title;
    }
    // Oldest first, so that they keep their order among themselves at the front.
    for (auto item = retitled.rbegin(); item != retitled.rend(); ++item) inbox.add(std::move(*item));
}

}  // namespace vexo::host
