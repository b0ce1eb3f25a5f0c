#pragma once

// The host's terminal tabs. Plain ones, of the tab type "vexo.terminal": a tab's state is a JSON
// object whose key "directory" names the folder the terminal starts in (the home folder when it is
// missing or unreadable). The tab's terminal starts when its view is built, gives the tab its
// title, and is closed when the tab is closed, when its view is built anew, or when the host's
// scope goes. Agent session tabs, of the tab type "vexo.session": the state's key "thread" names
// the session, whose live terminal in the core the tab shows and types to; closing the tab only
// stops following it, and the tab keeps the thread's title.
//
// Made through make() with the host's own scope, which registers the tab type; main thread.

#include "Host/Workspace.h"

#include "Kit/PluginScope.h"
#include "Kit/Terminal.h"
#include "Runtime/Off.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vexo::host {

class TerminalTabs : public std::enable_shared_from_this<TerminalTabs> {
    struct Key {};

public:
    static constexpr std::string_view type = "vexo.terminal";

    struct Services {
        std::function<std::shared_ptr<TerminalBackend>(const TerminalSource&)> makeTerminal;
        // The live terminal of the core that bears that name, to follow without owning it.
        std::function<std::shared_ptr<TerminalBackend>(const std::string& name)> attachTerminal;
        std::shared_ptr<Workspace> workspace;
    };

    static std::shared_ptr<TerminalTabs> make(PluginScope& hostScope, Services services);
    TerminalTabs(Key, Services services);
    ~TerminalTabs();

    // The state of a terminal tab that starts in `directory`.
    static Data state(const std::string& directory);
    // The terminal of an open tab; null when it has none.
    std::shared_ptr<TerminalBackend> terminal(const UUID& tab) const;

private:
    PluginView build(const std::shared_ptr<TabContext>& context);
    PluginView buildSession(const std::shared_ptr<TabContext>& context);
    void keep(const UUID& tab, std::shared_ptr<TerminalBackend> terminal);
    void closeGone();
    void closeAll();

    Services services_;
    std::map<UUID, std::shared_ptr<TerminalBackend>> terminals_;
    rt::Off workspaceObservation_;
};

}  // namespace vexo::host
