// The automations plug-in's entry function: the plug-in with the run engine and the feed poller.

#include "Clockwork.h"
#include "Feeds/FeedPoller.h"
#include "Runner/RunEngine.h"

#include "Kit/Export.h"
#include "Kit/VEXOPlugin.h"

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] {
        return std::make_shared<vexo::clockwork::Clockwork>(
            vexo::clockwork::AutomationStore::Makers{vexo::clockwork::RunEngine::maker(),
                                                    vexo::clockwork::FeedPoller::maker()});
    });
}
