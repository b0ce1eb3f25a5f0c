#pragma once

// The window tools for agents: "list_windows" lists the windows that can be mirrored,
// "show_window" shows one of them live in a window tab beside the calling session, and "open_app"
// launches an application in the background and shows its main window the same way. A live tab of
// the name asked for is re-pointed in place; otherwise a new one opens beside the caller. A plain
// value the plug-in registers once; main thread.

#include "Kit/Forward.h"
#include "Kit/MirrorWindow.h"

#include "Base/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace reflector {

class MirrorServices;
class MirrorTab;

using LiveTabs = std::map<vexo::UUID, std::shared_ptr<MirrorTab>>;

struct WindowTools {
    std::shared_ptr<vexo::PluginScope> scope;
    std::shared_ptr<MirrorServices> mirrors;
    // The registry of live window tabs; empty once the plug-in is gone.
    std::function<LiveTabs()> live;

    void registerTools() const;
    // What "list_windows" answers.
    std::string listWindows() const;
    // The window a "show_window" call names. `id` is taken whole: a number no window can have is
    // not on screen. Throws MCPToolError.
    static vexo::MirrorWindow window(MirrorServices& mirrors, std::optional<std::int64_t> id,
                                     const std::optional<std::string>& app, const std::optional<std::string>& title);
};

}  // namespace reflector
