#pragma once

// The window mirror plug-in's principal object: the "window" tab type whose tabs show another
// application's window live, the commands that open such tabs, the window tools for agents, and
// the registry of live window tabs (from the build of a tab's view until the host disposes the
// tab's scope). The host keeps it; its registrations hold it weakly. Main thread.

#include "Tools/WindowTools.h"

#include "Kit/Forward.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

namespace reflector {

class MirrorServices;

class Reflector final : public vexo::VEXOPlugin, public std::enable_shared_from_this<Reflector> {
public:
    explicit Reflector(std::shared_ptr<MirrorServices> mirrors);

    void activate(std::shared_ptr<vexo::PluginScope> scope) override;
    void deactivate() override;

    const LiveTabs& tabs() const { return tabs_; }

private:
    vexo::PluginView windowTab(const std::shared_ptr<vexo::TabContext>& tab);
    void openApp();

    std::shared_ptr<MirrorServices> mirrors_;
    std::shared_ptr<vexo::PluginScope> scope_;
    LiveTabs tabs_;
};

}  // namespace reflector
