// Building a "log" tab's view.

#include "Model/LogTab.h"

#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

#include "UI/Views.h"

namespace vexo::conveyor {

// Decodes the tab's saved state, then shares one LogFeed between two closures: the scope's dispose
// callback, which stops it, and the view function, which hands it to `view` with a copy of the
// state on each call.
PluginView logTab(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<TabContext>& context,
                  const LogViewBuilder& view) {
    std::optional<LogTabState> state = LogTabState::decode(context->state());
    if (!state) return PluginView(std::function<ui::View()>([] { return ui::Text(std::string(lostRunText)).padding(16); }));
    context->setTitle(state->title + " #" + std::to_string(state->number));
    std::shared_ptr<LogFeed> feed = LogFeed::make(scope->account(), *state);
    feed->start();
    // The callback shares ownership, so the feed still exists when the scope goes.
    context->scope()->onDispose([feed] { feed->stop(); });
    return PluginView(std::function<ui::View()>([feed, state = *state, view] { return view(feed, state); }));
}

}  // namespace vexo::conveyor
