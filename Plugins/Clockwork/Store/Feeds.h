#pragma once

// What the store asks of the feed poller, and how it is made. The poller watches the Feed and
// GitHub triggers of the store's automations and fires them through `AutomationStore::fire`; it is
// made once, at the end of the store's start-up, with the plug-in's scope and the store held weakly.

#include "Base/Uuid.h"

#include <functional>
#include <memory>
#include <set>

namespace vexo {
class PluginScope;
}

namespace vexo::clockwork {

class AutomationStore;

class Feeds {
public:
    virtual ~Feeds();
    // Forgets the stored cursors of every step but these.
    virtual void prune(const std::set<base::Uuid>& keeping) = 0;
};

using FeedsMaker =
    std::function<std::shared_ptr<Feeds>(std::shared_ptr<PluginScope> scope, std::weak_ptr<AutomationStore> store)>;

}  // namespace vexo::clockwork
