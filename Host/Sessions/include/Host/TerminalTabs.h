#pragma once

// The host's terminal tabs. Plain ones, of the tab type "vexo.terminal": a tab's state is a JSON
// object whose key "directory" names the folder its terminal starts in (the home folder when it is
// missing or unreadable) and whose key "terminal" names its terminal in the terminal core (given,
// and saved, when the tab is first built). The core outlives the host, so building the tab's view
// takes over the live terminal of that name as it runs (program, screen and title), and starts a
// new one under that name in the folder only when there is none. The terminal gives the tab its
// title. It is closed, leaving the core, when the tab is closed or dropped (or becomes a tab of
// another type); it is let go, running on, when the host's scope goes (quitting) or the tab's view
// is built anew, so the next view or the next host finds it.
//
// The workspace is the only record of which tab names which terminal: once the host follows a
// running core, the core's plain-tab terminals of this workspace that no tab of it names are closed
// (left by a host that ended before it saved its workspace), since no tab could ever show them again.
//
// Agent session tabs, of the tab type "vexo.session": the state's key "thread" names the session,
// whose live terminal in the core the tab shows and types to; closing the tab only stops following
// it, and the tab keeps the thread's title.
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
#include <vector>

namespace vexo::host {

class TerminalTabs : public std::enable_shared_from_this<TerminalTabs> {
    struct Key {};

public:
    static constexpr std::string_view type = "vexo.terminal";

    // A plain tab's terminal, with what lets it go without closing it.
    struct TabTerminal {
        std::shared_ptr<TerminalBackend> terminal;
        std::function<void()> release;
    };

    struct Services {
        // The terminal named `name` in the core: the live one taken over, else a login shell
        // started under that name in the folder.
        std::function<TabTerminal(const std::string& name, const std::string& folder)> tabTerminal;
        // The live terminal of the core that bears that name, to follow without owning it.
        std::function<std::shared_ptr<TerminalBackend>(const std::string& name)> attachTerminal;
        // Calls `heard` with the names of the core's plain-tab terminals of this workspace each
        // time the host's table of the core changes while it follows a running core (and at once
        // when it follows one already).
        std::function<rt::Off(std::function<void(const std::vector<std::string>& names)> heard)> observeCore;
        // Removes the core's terminal of that name.
        std::function<void(const std::string& name)> closeTerminal;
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
    // The terminal a tab had before its view is built anew as a tab of `type`: let go when the
    // new view takes it over (the same type), else closed.
    void replaced(const UUID& tab, std::string_view type);
    void closeGone();
    void releaseAll();
    // Closes, once, the core's plain-tab terminals of this workspace that no tab names.
    void closeStrays(const std::vector<std::string>& names);

    struct Shown {
        TabTerminal terminal;
        std::string_view type;  // of the tab it was built for
    };

    Services services_;
    std::map<UUID, Shown> terminals_;
    rt::Off workspaceObservation_;
    rt::Off coreObservation_;
    bool strayed_ = false;  // the strays were closed
};

}  // namespace vexo::host
