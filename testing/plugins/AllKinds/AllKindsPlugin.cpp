// A plug-in built only for tests: it registers one contribution of every kind through its scope,
// with local ids named after the kinds; its tool throws the kit's tool error for a bad argument, and
// its document type logs each file it is given ("document.opened").

#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::allkinds {

namespace {

// Loads as a plug-in whose activation makes one pass through the scope's registration calls and
// keeps nothing in the plug-in object itself. The exported factory at the end makes that object,
// and activate receives the scope that takes the contributions. Where a call takes a number, the
// numbers rise from 1 to 13 in call order, so a test can tell those contributions apart. Most
// callbacks are inert, giving back an empty view, optional or list; the agent, document type and
// tool callbacks do visible work.
PluginView emptyView() {
    return PluginView([](PluginView::Sizing) { return std::shared_ptr<NativeView>(); });
}

class AllKindsPlugin : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        scope->command("command", "Command", KeyBinding::parse("cmd+k"), MenuLocation::view, nullptr, [] {});
        scope->toolbarItem("toolbarItem", "Toolbar", 1, emptyView());
        scope->statusItem("statusItem", StatusAlignment::trailing, 2, emptyView());
        scope->sidebarPanel("sidebarPanel", SidebarSide::right, "Panel", "square", 3, emptyView());
        scope->tabType("tabType", "Tab", "doc", true, false, [](std::shared_ptr<TabContext>) { return emptyView(); });
        scope->tabDecoration("tabDecoration", 4, [](const TabInfo&) { return std::optional<PluginView>(); });
        // The wrapper returns the view it was handed, so the pane header keeps its content, unlike
        // the replacement below, which puts an empty view in place.
        scope->wrap(ViewPoint::paneHeader, "viewWrap", 5, [](PluginView wrapped, const ViewPointContext&) {
            return wrapped;
        });
        scope->replace(ViewPoint::stageEmpty, "viewReplacement", 6,
                       [](const ViewPointContext&) { return emptyView(); });
        scope->style("style", "Style", nullptr, {});
        scope->opener("opener", "Opener", 7, [](const URL&) { return std::optional<OpenedTab>(); });
        scope->agentProvider(
            "agentProvider", "Agent",
            [](const AgentRequest& request) {
                // The thread id is spliced into a command string, so it goes through shellQuote
                // first.
                return AgentProgram{"agent --resume " + shellQuote(request.thread.rawValue), {}};
            },
            nullptr, nullptr, std::nullopt, nullptr);
        scope->settingsPane("settingsPane", "Settings", 8, nullptr);
        scope->urlRoute("urlRoute", [](const URL&) {});
        // The handler holds the scope weakly, so it cannot keep the scope alive by itself; files
        // that arrive after the scope is gone are ignored.
        scope->documentType("documentType", {"MD", "Txt"}, [weak = std::weak_ptr<PluginScope>(scope)](const std::vector<URL>& files) {
            if (auto live = weak.lock())
                for (const URL& file : files) live->log("document.opened", file.filePath());
        });
        // The call is taken by value, so the coroutine frame holds its own share of it, and with
        // no captures nothing depends on the lambda outliving the coroutine.
        scope->mcpTool("mcpTool", "Echoes its text argument.",
                       JSONValue::object({{"type", "object"}, {"required", JSONValue::array({"text"})}}),
                       [](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> { co_return call->text("text"); });
        scope->launchContributor("launchContributor", 9,
                                 [](const LaunchInfo&) { return std::optional<LaunchAdditions>(); });
        scope->page("page", "Page", "book", 10, emptyView());
        scope->tabHoverCard("tabHoverCard", 11, [](const TabInfo&) { return std::optional<PluginView>(); });
        scope->appearanceAdjustment("appearanceAdjustment", 12, [](Appearance&) {});
        scope->searchProvider("searchProvider", "Search", 13, [](std::string) -> rt::Task<std::vector<SearchResult>> {
            co_return std::vector<SearchResult>{};
        });
        scope->timelineProvider("timelineProvider", [](Date) -> rt::Task<std::vector<TimelineEntry>> {
            co_return std::vector<TimelineEntry>{};
        });
    }
};

}  // namespace

}  // namespace vexo::allkinds

// C linkage keeps the symbol unmangled, so it can be looked up by exactly this name.
extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::allkinds::AllKindsPlugin>(); });
}
