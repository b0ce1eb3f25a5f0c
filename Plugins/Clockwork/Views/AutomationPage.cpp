// The automation tab's page and its view state's mode.

#include "Views/AutomationPage.h"

#include "Page/AutomationDetail.h"
#include "Graph/CanvasView.h"
#include "Graph/Graph.h"
#include "Store/AutomationStore.h"
#include "Views/RunsView.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/Controls.h"
#include "UI/Menus.h"
#include "UI/Periodic.h"
#include "UI/SegmentedControl.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>

namespace vexo::clockwork {

using namespace ui;

// These texts are also the segment values in the header and what fromString accepts, so all three
// must change together.
std::string_view toString(PageState::Mode mode) { return mode == PageState::Mode::runs ? "runs" : "editor"; }

// The id comes from the graph, but what is shown is looked up in the store each time. Once the
// automation is gone from there, the page shows only the notice of its deletion, although the
// graph still exists.
View AutomationPage::body() const {
    const Appearance& a = env()[vexoAppearance];
    const double infinity = std::numeric_limits<double>::infinity();
    const UUID id = graph->id();
    const std::optional<Automation> automation = store->automation(id);
    if (!automation)
        return VStack({.spacing = 8}, {Symbol("questionmark.square.dashed").font(Font::system(28)).foreground(a.colors.tertiaryText),
                                       Text("This automation was deleted.").foreground(a.colors.secondaryText)})
            .frame({.maxWidth = infinity, .maxHeight = infinity});

    std::weak_ptr<AutomationStore> weak = store;
    const auto& runners = store->runners().get();
    auto runner = runners.find(id);
    // Being in the map is not enough: a runner may still be there after its run has ended, so it
    // is asked as well.
    const bool running = runner != runners.end() && runner->second->running();
    const auto& allRuns = store->runs().get();
    auto found = allRuns.find(id);
    const std::vector<Run> runs = found == allRuns.end() ? std::vector<Run>{} : found->second;
    const bool anyTrigger = hasTrigger(*automation);
    // Affects only the help text of Run; whether the button can be pressed depends on anyTrigger.
    const bool runButtons = std::any_of(automation->nodes.begin(), automation->nodes.end(),
                                        [](const Node& node) { return node.kind == NodeKind::manual; });
    // Without a schedule or feed there is nothing to pause, so the header leaves out both the
    // summary and the switch.
    const bool scheduled = hasScheduleOrFeed(*automation);

    // Reads the name from the store on each call and gives an empty text once the automation or
    // the store is gone. Typing goes through the graph's change, like the switch below, and not
    // straight to the store.
    Binding<std::string> name([weak, id] {
        auto s = weak.lock();
        auto current = s ? s->automation(id) : std::nullopt;
        return current ? current->name : std::string();
    },
                              [graph = graph](std::string typed) {
                                  graph->change(std::nullopt, std::nullopt, [&typed](Automation& edited) { edited.name = typed; });
                              });
    // A run in progress takes precedence over the count: while running the title has a dot,
    // afterwards three stored runs give "Runs (3)" and none gives plain "Runs".
    const std::string runsTitle = running ? "Runs \u25cf" : runs.empty() ? "Runs" : "Runs (" + std::to_string(runs.size()) + ")";
    std::shared_ptr<PageState> state = page;
    // The segmented control works with text, so the mode is translated both ways; a text that is
    // no mode leaves the current one in place.
    Binding<std::string> mode([state] { return std::string(toString(state->mode().get())); },
                              [state](std::string chosen) {
                                  if (auto parsed = fromString<PageState::Mode>(chosen)) state->setMode(*parsed);
                              });
    std::vector<View> header{
        TextField("Name", name).accessibilityLabel("Name").font(Font::system(14, FontWeight::semibold)).frame({.minWidth = 80}),
        View(SegmentedControl("", {{"editor", "Editor"}, {"runs", runsTitle}}, mode, ControlSize::small)),
        Spacer(),
    };
    if (scheduled) {
        const bool enabled = automation->enabled;
        header.push_back(Text(automation->summary(runs, viewNow())).font(Font::system(11)).foreground(a.colors.secondaryText).lineLimit(1));
        // Unlike the name, the value is the one captured when this body ran, so the switch shows a
        // change only after the page is built again.
        Binding<bool> on([enabled] { return enabled; },
                         [graph = graph](bool flag) {
                             graph->change(std::nullopt, std::nullopt, [flag](Automation& edited) { edited.enabled = flag; });
                         });
        header.push_back(View(Toggle(View(), on))
                             .toggleStyle(ToggleStyle::switchStyle)
                             .accessibilityLabel("Scheduled")
                             .help(enabled ? "Its schedules and feeds are on" : "Its schedules and feeds are paused"));
    }
    // Stop and Run take each other's place, so this header offers no second run while one is going
    // on.
    if (running) {
        header.push_back(Button("Stop", [weak, id] { if (auto s = weak.lock()) s->stop(id); })
                             .help("Stop waiting on its steps; sessions it started keep running"));
    } else {
        // Disabled when the automation has no trigger, as there would be nothing to start from.
        // Pressing it also clears the picked run, so the page does not stay on an older one.
        View run = Button([weak, id, state] {
                              if (auto s = weak.lock()) s->run(id);
                              state->setRun(std::nullopt);
                          },
                          HStack({.spacing = 4}, {Symbol("play.fill"), Text("Run")}))
                       .disabled(!anyTrigger)
                       .help(runButtons ? "Fire its Run Buttons (Ctrl+Enter)" : "Fire its schedules now (Ctrl+Enter)");
        // The shortcut belongs to the Run button and is therefore absent while a run goes on.
        header.push_back(vexoKeyboardShortcut(std::move(run), KeyEquivalent::returnKey(), EventModifiers::command));
    }
    header.push_back(Menu("More", Symbol("ellipsis"),
                          {Button("Add Step\u2026",
                                  [state, graph = graph] {
                                      // The page switches to the editor first, because the graph
                                      // is not on the page while the runs are shown. The new step
                                      // is placed at 40, 40 from the graph's opening position.
                                      state->setMode(PageState::Mode::editor);
                                      graph->setLibrary(Graph::Placement{{40, 40}, graph->opening()});
                                  }),
                           Button("Export\u2026", [weak, id] { if (auto s = weak.lock()) s->exportAutomation(id); }),
                           Divider(),
                           Button([weak, id] { if (auto s = weak.lock()) s->remove(id); }, Text("Delete Automation"),
                                  ButtonRole::destructive)})
                         .buttonStyle(ButtonStyle::borderless())
                         .fixedSize());

    // The editor is the default content and is replaced as a whole in runs mode.
    View content = GraphEditor(graph);
    if (state->mode().get() == PageState::Mode::runs) {
        std::optional<Run> live;
        // The runner's record is a snapshot of the run so far, passed apart from the stored runs.
        // The iterator may be used here only because running is false when no runner was found.
        if (running) live = runner->second->record();
        // The picked run is kept in the page state rather than in the view, so the Run button can
        // clear it and it outlasts a switch to the editor and back.
        Binding<std::optional<UUID>> picked([state] { return state->run().get(); },
                                            [state](std::optional<UUID> run) { state->setRun(run); });
        content = View(RunsView(store, live, runs, picked));
    }
    // Copied out of the local automation for the two handlers below: the first reports the title
    // when the page appears, the second after each rename. A page without a setTitle function
    // skips both.
    const std::string title = automation->name;
    return VStack({.spacing = 0}, {HStack({.spacing = 10}, std::move(header)).padding(Edges::horizontal, 14).frame({.height = 40}),
                                   Divider().opacity(0.5),
                                   std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity})})
        .foreground(a.colors.text)
        .onAppear([setTitle = setTitle, title] { if (setTitle) setTitle(title); })
        .onChange<std::string>(title, [setTitle = setTitle](const std::string&, const std::string& now) {
            if (setTitle) setTitle(now);
        });
}

}  // namespace vexo::clockwork

namespace vexo {
// The reverse of toString. The match is exact, so "Runs" with a capital gives nothing, and the
// mode binding then ignores it.
template <>
std::optional<clockwork::PageState::Mode> fromString<clockwork::PageState::Mode>(std::string_view text) {
    if (text == "editor") return clockwork::PageState::Mode::editor;
    if (text == "runs") return clockwork::PageState::Mode::runs;
    return std::nullopt;
}
}  // namespace vexo
