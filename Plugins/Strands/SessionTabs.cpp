// Following the host's session tabs: which threads are open here, the selection that follows the
// focused tab, and the titles given to open threads' sessions.

#include "ThreadsModel.h"

namespace vexo::strands {

// Derives the set of open threads from the host's tabs and keeps the selection and session titles
// in step with it. A focus change first brings openHere_ up to date, and a changed set leads to
// retitling. Tabs whose state does not decode are left out.
void ThreadsModel::syncOpenTabs() {
    std::set<std::string> open;
    for (const OpenTab& tab : scope_->workspace()->openTabs(std::string(sessionType)))
        if (std::optional<SessionTabState> state = SessionTabState::decode(tab.state)) open.insert(state->thread);
    if (openHere_.set(std::move(open))) retitleTabs();
}

void ThreadsModel::focusChanged(const std::optional<TabInfo>& tab) {
    syncOpenTabs();
    if (tab) {
        if (std::optional<std::string> id = thread(*tab)) {
            // Setting an equal selection is avoided, so observers are not disturbed for nothing.
            if (selection_.peek() != std::set<std::string>{*id}) selection_.set({*id});
            return;
        }
    }
    // A single selected thread is taken to follow the focus and is cleared; a selection of several
    // stays.
    if (selection_.peek().size() == 1) selection_.set({});
}

void ThreadsModel::retitleTabs() {
    std::set<std::string> open = openHere_.peek();  // setTitle may change it meanwhile
    for (const std::string& id : open) {
        auto record = byID_.find(id);
        // Nothing is noted for a thread not yet known, so a later call can still title it.
        if (record == byID_.end()) continue;
        std::string title = record->second.title;
        auto shown = shownTitles_.find(id);
        if (shown != shownTitles_.end() && shown->second == title) continue;
        // Noted before the call, so a nested pass set off by setTitle skips this title.
        shownTitles_[id] = title;
        scope_->sessions()->setTitle(title, SessionID(id));
    }
}

std::optional<std::string> ThreadsModel::thread(const TabInfo& tab) {
    if (tab.type != sessionType) return std::nullopt;
    // The tab info is matched by id to an open tab, which carries the saved state.
    for (const OpenTab& open : scope_->workspace()->openTabs(tab.type)) {
        if (open.info.id != tab.id) continue;
        std::optional<SessionTabState> state = SessionTabState::decode(open.state);
        if (!state) return std::nullopt;
        return state->thread;
    }
    return std::nullopt;
}

std::optional<ThreadRecord> ThreadsModel::observedThread(const std::string& id) const {
    // Reads the observable list and not byID_, so a view that calls this follows the list's
    // changes.
    for (const ThreadRecord& record : threads_.get())
        if (record.id == id) return record;
    return std::nullopt;
}

}  // namespace vexo::strands
