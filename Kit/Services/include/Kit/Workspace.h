#pragma once

// The host window's panes, tabs, threads and stage as plug-ins reach them: the host's service
// `WorkspaceAccess` and the open-tab value `OpenTab`. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/TabInfo.h"
#include "Kit/URL.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

// An open tab with its saved state (JSON bytes of the tab type's own form).
struct OpenTab {
    TabInfo info;
    std::optional<Data> state;
};

// The requirements without a default are the host's; those with one keep older hosts working.
class VEXO_EXPORT WorkspaceAccess {
public:
    virtual ~WorkspaceAccess();

    // Opens a tab of a registered (qualified) tab type with the state at the placement.
    virtual void openTab(const std::string& type, const std::optional<Data>& state, TabPlacement placement) = 0;
    // Brings a tab of the type to the front; false when there is none.
    virtual bool revealTab(const std::string& type) = 0;
    virtual std::optional<TabInfo> focusedTab() = 0;
    // Opens the URL in a tab through the registered openers; whether one took it.
    virtual bool open(const URL& url, TabPlacement placement) = 0;
    // False when the tab no longer exists.
    virtual bool revealTab(const UUID& id) = 0;
    virtual void closeTab(const UUID& id) = 0;
    // Every open tab of the type with its saved state, in the host's order.
    virtual std::vector<OpenTab> openTabs(const std::string& type) = 0;
    // The tabs of the type that are visible now. Default: none.
    virtual std::vector<OpenTab> shownTabs(const std::string& type);
    // Calls the handler on every change of the focused tab (nothing when none has focus).
    virtual Off observeFocusedTab(std::function<void(const std::optional<TabInfo>&)> handler) = 0;
    // Opens an agent thread. Default: does nothing.
    virtual void openThread(const std::string& thread, const std::optional<std::string>& folder,
                            const std::optional<std::string>& title, ThreadPlacement placement);
    // Whether a tab shows the thread. Default: false.
    virtual bool isThreadOpen(const std::string& thread);
    // Starts a new empty workspace. Default: does nothing.
    virtual void newWorkspace();
    // The thread whose tab has focus. Default: nothing.
    virtual std::optional<std::string> focusedThread();
    // Turns a tab into another type with a new state, in place. Default: does nothing.
    virtual void replaceTab(const UUID& id, const std::string& type, const std::optional<Data>& state);
    // A tab's saved state. Default: nothing.
    virtual std::optional<Data> state(const UUID& tab);
    // The thread the stage shows. Default: nothing.
    virtual std::optional<std::string> stageThread();

    // openThread at the automatic placement.
    void openThread(const std::string& thread, const std::optional<std::string>& folder,
                    const std::optional<std::string>& title);
};

}  // namespace vexo
