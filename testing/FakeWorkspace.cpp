// An in-memory workspace that records calls.

#include "Testing/FakeWorkspace.h"

#include <algorithm>

namespace vexo::testing {

// Keeps a list of tabs that openTab adds to, closeTab removes from and replaceTab rewrites;
// queries search it by type or id. Focus, shown tabs, open threads and the answer to opening a URL
// are separate values that the tab methods do not update, so opening a tab does not focus it.
// Service calls are noted in calls, with the revealTab overloads told apart by a label. Setting
// the focused tab is not noted, but fires the focus observers.
void FakeWorkspace::setFocusedTab(std::optional<TabInfo> tab) {
    focused_ = std::move(tab);
    focusObservers_.fire(focused_);
}

void FakeWorkspace::openTab(const std::string& type, const std::optional<Data>& state, TabPlacement placement) {
    calls.push_back("openTab");
    openTabCalls.push_back({type, state, placement});
    // A tab is added even when one of this type is open, each with its own random id. The
    // placement is kept only in openTabCalls.
    tabs.push_back(OpenTab{TabInfo{UUID::random(), type, ""}, state});
}

bool FakeWorkspace::revealTab(const std::string& type) {
    calls.push_back("revealTab(type:)");
    // Only reports whether such a tab exists; neither the focus nor the shown tabs change.
    return std::ranges::any_of(tabs, [&](const OpenTab& tab) { return tab.info.type == type; });
}

std::optional<TabInfo> FakeWorkspace::focusedTab() {
    calls.push_back("focusedTab");
    return focused_;
}

bool FakeWorkspace::open(const URL& url, TabPlacement placement) {
    calls.push_back("open");
    openedURLs.push_back(url);
    // Pushed together with the URL, so equal positions in the two lists belong to the same call.
    // No tab is added, whatever the result.
    openedPlacements.push_back(placement);
    return openURLResult;
}

bool FakeWorkspace::revealTab(const UUID& id) {
    calls.push_back("revealTab(id:)");
    // Recorded before the search, so an id that no tab has is listed too.
    revealedTabs.push_back(id);
    return std::ranges::any_of(tabs, [&](const OpenTab& tab) { return tab.info.id == id; });
}

void FakeWorkspace::closeTab(const UUID& id) {
    calls.push_back("closeTab");
    closedTabs.push_back(id);
    // An unknown id removes nothing. The focused tab is left alone, even when it is the one
    // closed.
    std::erase_if(tabs, [&](const OpenTab& tab) { return tab.info.id == id; });
}

std::vector<OpenTab> FakeWorkspace::openTabs(const std::string& type) {
    calls.push_back("openTabs");
    std::vector<OpenTab> found;
    for (const OpenTab& tab : tabs)
        if (tab.info.type == type) found.push_back(tab);
    return found;
}

std::vector<OpenTab> FakeWorkspace::shownTabs(const std::string& type) {
    calls.push_back("shownTabs");
    std::vector<OpenTab> found;
    // A tab must be in both tabs and shownTabIDs, so the id of a closed tab that is still listed
    // as shown yields nothing.
    for (const OpenTab& tab : tabs)
        if (tab.info.type == type && std::ranges::find(shownTabIDs, tab.info.id) != shownTabIDs.end())
            found.push_back(tab);
    return found;
}

Off FakeWorkspace::observeFocusedTab(std::function<void(const std::optional<TabInfo>&)> handler) {
    calls.push_back("observeFocusedTab");
    return focusObservers_.add(std::move(handler));
}

void FakeWorkspace::openThread(const std::string& thread, const std::optional<std::string>& folder,
                               const std::optional<std::string>& title, ThreadPlacement placement) {
    calls.push_back("openThread");
    // The thread is not added to openThreads, so isThreadOpen answers as before.
    openThreadCalls.push_back({thread, folder, title, placement});
}

bool FakeWorkspace::isThreadOpen(const std::string& thread) {
    calls.push_back("isThreadOpen");
    return std::ranges::find(openThreads, thread) != openThreads.end();
}

void FakeWorkspace::newWorkspace() { calls.push_back("newWorkspace"); }

std::optional<std::string> FakeWorkspace::focusedThread() {
    calls.push_back("focusedThread");
    return focusedThreadAnswer;
}

void FakeWorkspace::replaceTab(const UUID& id, const std::string& type, const std::optional<Data>& state) {
    calls.push_back("replaceTab");
    // The tab keeps its id and its place in the list while its type and state change; an unknown
    // id changes nothing.
    for (OpenTab& tab : tabs) {
        if (tab.info.id != id) continue;
        tab.info.type = type;
        tab.state = state;
    }
}

std::optional<Data> FakeWorkspace::state(const UUID& id) {
    calls.push_back("state(ofTab:)");
    for (const OpenTab& tab : tabs)
        if (tab.info.id == id) return tab.state;
    // The caller cannot tell this from a tab that exists but has no state: both answer nullopt.
    return std::nullopt;
}

std::optional<std::string> FakeWorkspace::stageThread() {
    calls.push_back("stageThread");
    return stageThreadAnswer;
}

}  // namespace vexo::testing
