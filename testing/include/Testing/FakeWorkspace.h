#pragma once

// An in-memory workspace for tests: open tabs per type, a focused tab, scripted answers, and a
// record of every call. Helpers change the focused tab and fire its observers.

#include "Kit/Workspace.h"
#include "Runtime/ObserverList.h"

#include <optional>
#include <string>
#include <vector>

namespace vexo::testing {

class FakeWorkspace : public WorkspaceAccess {
public:
    struct OpenTabCall {
        std::string type;
        std::optional<Data> state;
        TabPlacement placement;
    };
    struct OpenThreadCall {
        std::string thread;
        std::optional<std::string> folder;
        std::optional<std::string> title;
        ThreadPlacement placement;
    };

    // Requirement names in the order called.
    std::vector<std::string> calls;
    std::vector<OpenTabCall> openTabCalls;
    std::vector<OpenThreadCall> openThreadCalls;
    std::vector<UUID> closedTabs;
    std::vector<UUID> revealedTabs;                    // revealTab(id:), in order
    std::vector<URL> openedURLs;
    std::vector<TabPlacement> openedPlacements;       // open(url, placement)'s placements

    // Scripted answers.
    std::vector<OpenTab> tabs;                         // every open tab, any type
    std::vector<UUID> shownTabIDs;                     // which of them are visible
    bool openURLResult = false;                        // open(url, placement)
    std::vector<std::string> openThreads;              // threads that a tab shows
    std::optional<std::string> focusedThreadAnswer;
    std::optional<std::string> stageThreadAnswer;

    // Sets the focused tab and tells its observers.
    void setFocusedTab(std::optional<TabInfo> tab);
    std::size_t focusObserverCount() const { return focusObservers_.size(); }

    void openTab(const std::string& type, const std::optional<Data>& state, TabPlacement placement) override;
    bool revealTab(const std::string& type) override;
    std::optional<TabInfo> focusedTab() override;
    bool open(const URL& url, TabPlacement placement) override;
    bool revealTab(const UUID& id) override;
    void closeTab(const UUID& id) override;
    std::vector<OpenTab> openTabs(const std::string& type) override;
    std::vector<OpenTab> shownTabs(const std::string& type) override;
    Off observeFocusedTab(std::function<void(const std::optional<TabInfo>&)> handler) override;
    using WorkspaceAccess::openThread;
    void openThread(const std::string& thread, const std::optional<std::string>& folder,
                    const std::optional<std::string>& title, ThreadPlacement placement) override;
    bool isThreadOpen(const std::string& thread) override;
    void newWorkspace() override;
    std::optional<std::string> focusedThread() override;
    void replaceTab(const UUID& id, const std::string& type, const std::optional<Data>& state) override;
    std::optional<Data> state(const UUID& tab) override;
    std::optional<std::string> stageThread() override;

private:
    std::optional<TabInfo> focused_;
    rt::ObserverList<const std::optional<TabInfo>&> focusObservers_;
};

}  // namespace vexo::testing
