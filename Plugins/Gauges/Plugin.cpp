// The load indicators plug-in: its principal object, which makes the monitor, feeds it the host's
// machine-load samples and registers the toolbar row, and its entry function.

#include "LoadMonitor.h"
#include "Views/Gauges.h"

#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include "UI/View.h"

#include <memory>

namespace gauges {

namespace {

class LoadPlugin final : public vexo::VEXOPlugin {
public:
    void activate(std::shared_ptr<vexo::PluginScope> scope) override {
        // Held by the observer and the view builder; both go when the scope is disposed.
        auto monitor = std::make_shared<LoadMonitor>([weak = std::weak_ptr<vexo::PluginScope>(scope)](const std::string& text) {
            if (std::shared_ptr<vexo::PluginScope> owner = weak.lock()) owner->log("load.indicators", text);
        });
        scope->onMachineLoad([monitor](const MachineLoadSample& sample) { monitor->took(sample); });
        scope->toolbarItem("indicators", "Machine Load", -10,
                           vexo::PluginView(std::function<vexo::ui::View()>([monitor] { return vexo::ui::View(Gauges{monitor}); })));
    }
};

}  // namespace

}  // namespace gauges

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<gauges::LoadPlugin>(); });
}
