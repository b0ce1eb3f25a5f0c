#pragma once

// What a "log" tab shows when the host builds its view: with a saved state that decodes, the tab
// is titled "<title> #<number>", a LogFeed of the run starts, the tab's scope stops it when it
// goes, and the view is `view` of that feed and state; without one, the text "This tab lost which
// run it follows." and nothing else happens. Main thread.

#include "Model/LogFeed.h"
#include "Model/LogTabState.h"

#include "Kit/PluginView.h"

#include "UI/View.h"

#include <functional>
#include <memory>
#include <string_view>

namespace vexo {
class PluginScope;
class TabContext;
}  // namespace vexo

namespace vexo::conveyor {

inline constexpr std::string_view lostRunText = "This tab lost which run it follows.";

using LogViewBuilder = std::function<ui::View(std::shared_ptr<LogFeed>, LogTabState)>;

// `scope` is the plug-in's own: its account sends the feed's requests.
PluginView logTab(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<TabContext>& context,
                  const LogViewBuilder& view);

}  // namespace vexo::conveyor
