#pragma once

// The host's plain terminal tabs, of the tab type "vexo.terminal". A tab's state is a JSON object
// whose key "directory" names the folder the terminal starts in (the home folder when it is
// missing or unreadable). The tab's terminal starts when its view is built, gives the tab its
// title, and is closed when the tab is closed, when its view is built anew, or when the host's
// scope goes.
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
    void closeGone();
    void closeAll();

    Services services_;
    std::map<UUID, std::shared_ptr<TerminalBackend>> terminals_;
    rt::Off workspaceObservation_;
};

}  // namespace vexo::host
