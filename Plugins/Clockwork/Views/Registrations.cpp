// The page, sidebar section and tab type registrations.

#include "Views/Registrations.h"

#include "Graph/Graph.h"
#include "Page/AutomationsPage.h"
#include "Store/AutomationStore.h"
#include "Store/TabState.h"
#include "Views/AutomationDetails.h"
#include "Views/AutomationPage.h"

#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginView.h"
#include "Kit/Sidebar.h"
#include "Kit/SidebarSection.h"
#include "Kit/TabContext.h"

#include "UI/Views.h"

namespace vexo::clockwork {

// The viewport as the tab's view state keeps it: {"x", "y", "zoom"}.
static base::Json toJSON(const Graph::Viewport& viewport) { return viewport.json(); }
// Reading counterpart of `toJSON`. `out` is assigned only after the whole viewport was read, so
// JSON that does not fit throws and leaves `out` as it was.
static void fromJSON(const base::Json& json, Graph::Viewport& out) {
    std::optional<Graph::Viewport> read = Graph::Viewport::read(json);
    if (!read) throw DecodingError::typeMismatch("a viewport with x, y and zoom");
    out = *read;
}

// Both closures capture the weak pointer and lock it anew on each call. Once the store is gone, a
// route is dropped and the page is an empty view.
void registerPage(PluginScope& scope, const std::weak_ptr<AutomationStore>& store) {
    scope.page(
        "automations", "Automations", "clock.arrow.circlepath", 10, PagePlacement::rail,
        [store](const std::optional<std::string>& route) {
            if (auto live = store.lock()) live->route(route);
        },
        PluginView(std::function<ui::View()>([store] {
            auto live = store.lock();
            return live ? ui::View(AutomationsPage(live)) : ui::View();
        })));
}

// The state closure has three outcomes: no state without a store or a known focused automation, a
// plain state while that automation runs, and otherwise a state with a Run button.
void registerDetailsSection(PluginScope& scope, const std::weak_ptr<AutomationStore>& store) {
    sidebarSection(
        scope, "details", "Automation", 50,
        [store]() -> std::optional<SidebarSectionState> {
            auto live = store.lock();
            if (!live) return std::nullopt;
            const std::optional<UUID> focused = live->focusedAutomation().get();
            // The focus may name an automation the store does not have, so a focused id alone is
            // not enough to show the section.
            if (!focused || !live->automation(*focused)) return std::nullopt;
            const auto& runners = live->runners().get();
            // A runner can be in the map without running, so finding one does not settle it. While
            // it runs the state has no action, and the header offers no second Run.
            if (auto runner = runners.find(*focused); runner != runners.end() && runner->second->running())
                return SidebarSectionState{};
            const UUID id = *focused;
            // The button keeps a copy of the id, so it runs the automation this state was built
            // for even if the focus has moved since.
            return SidebarSectionState{std::nullopt, SidebarSectionAction{"Run", "play", [store, id] {
                                                                               if (auto held = store.lock()) held->run(id);
                                                                           }}};
        },
        [store] {
            auto live = store.lock();
            return live ? ui::View(AutomationDetails(live)) : ui::View();
        });
}

// Each tab gets its own graph and page state here, then the links that save and restore them, then
// the view. The registered closure holds the store weakly, but the view it returns captures the
// store, graph and page state strongly and keeps them alive as long as it exists.
void registerTabType(PluginScope& scope, const std::weak_ptr<AutomationStore>& store) {
    scope.tabType("automation", "Automation", "point.3.connected.trianglepath.dotted", false, false,
                  [store](std::shared_ptr<TabContext> tab) {
                      auto live = store.lock();
                      if (!live) return PluginView();
                      std::optional<TabState> saved = TabState::read(tab->state());
                      // A tab with saved state reopens the automation it names; one without
                      // readable state starts on a fresh random id.
                      const UUID id = saved ? saved->automation : UUID::random();
                      std::shared_ptr<Graph> graph = Graph::make(id, live);
                      auto page = std::make_shared<PageState>();
                      // The callbacks below hold the tab and the graph weakly. The tab is given
                      // closures that reach the graph, and the graph's `moved` reaches the tab, so
                      // strong pointers could form a cycle that frees neither.
                      std::weak_ptr<TabContext> context = tab;
                      std::weak_ptr<Graph> weakGraph = graph;
                      tab->restorable<Graph::Viewport>(
                          "viewport",
                          [weakGraph]() -> std::optional<Graph::Viewport> {
                              auto held = weakGraph.lock();
                              return held ? std::optional(held->viewportState()) : std::nullopt;
                          },
                          [weakGraph](Graph::Viewport viewport) {
                              if (auto held = weakGraph.lock()) held->setViewportState(viewport);
                          });
                      graph->moved = [context] {
                          if (auto held = context.lock()) held->viewStateDidChange();
                      };
                      // The mode is kept as its word, "editor" or "runs". A word that is neither
                      // leaves the page's mode unchanged, which is the editor on a new page.
                      tab->restorable<std::string>(
                          "mode", [page] { return std::optional<std::string>(std::string(toString(page->mode().peek()))); },
                          [page](std::string raw) {
                              if (auto mode = fromString<PageState::Mode>(raw)) page->setMode(*mode);
                          });
                      auto setTitle = [context](const std::string& name) {
                          if (auto held = context.lock()) held->setTitle(name.empty() ? "Untitled" : name);
                      };
                      // Evaluated as a body, so a new mode reaches the change reaction.
                      return PluginView(std::function<ui::View()>([live, graph, page, setTitle, context] {
                          return ui::Lazy([live, graph, page, setTitle, context] {
                              return ui::View(AutomationPage(live, graph, page, setTitle))
                                  .onChange<PageState::Mode>(page->mode().get(), [context](const PageState::Mode&, const PageState::Mode&) {
                                      if (auto held = context.lock()) held->viewStateDidChange();
                                  });
                          });
                      }));
                  });
}

}  // namespace vexo::clockwork
