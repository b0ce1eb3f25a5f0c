#pragma once

// The automations plug-in's principal object: its activation makes the one automation store and
// registers what the plug-in adds to the host (the "new" and "import" commands, the automation
// document type, the automations search and the runs timeline) and the observers that keep the
// store's focus and route in step with the host. Made by the plug-in's factory with the makers of
// its runners and feed poller. Main thread.

#include "Store/AutomationStore.h"

#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::clockwork {

class Clockwork final : public VEXOPlugin, public std::enable_shared_from_this<Clockwork> {
public:
    explicit Clockwork(AutomationStore::Makers makers) : makers_(std::move(makers)) {}

    void activate(std::shared_ptr<PluginScope> scope) override;

    // The store while the plug-in is active; none before and after.
    const std::shared_ptr<AutomationStore>& store() const { return store_; }

private:
    AutomationStore::Makers makers_;
    std::shared_ptr<AutomationStore> store_;
};

}  // namespace vexo::clockwork
