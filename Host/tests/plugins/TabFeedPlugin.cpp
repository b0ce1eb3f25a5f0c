// A plug-in built only for tests: its "feed" tab polls every second and listens for the
// notification "tabFeed.ping" on the default centre, both on the tab's own scope, and marks its
// work flushed when that scope ends. Each count is stored under the key and the tab's state as
// text ("polls.a", "pings.a", "flushed.a"), so a test sees through the host's storage which tabs'
// work still runs.

#include "Kit/NotificationCenter.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Kit/VEXOPlugin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexo::tabfeed {

namespace {

void count(PluginStorage& storage, const std::string& key) {
    storage.set(storage.value<std::int64_t>(key).value_or(0) + 1, key);
}

PluginView feedTab(const std::shared_ptr<TabContext>& context) {
    const std::shared_ptr<PluginScope>& scope = context->scope();
    const std::string name = context->state() ? std::string(context->state()->begin(), context->state()->end()) : "";
    std::shared_ptr<PluginStorage> storage = scope->storage();
    scope->interval(1.0, 0.0, [storage, name] { count(*storage, "polls." + name); });
    scope->on("tabFeed.ping", NotificationCenter::defaultCenter(), nullptr,
              [storage, name](const Notification&) { count(*storage, "pings." + name); });
    scope->onDispose([storage, name] { count(*storage, "flushed." + name); });
    return PluginView();
}

class TabFeedPlugin : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        scope->tabType("feed", "Feed", "dot.radiowaves.left.and.right", true, false, feedTab);
    }
};

}  // namespace

}  // namespace vexo::tabfeed

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::tabfeed::TabFeedPlugin>(); });
}
