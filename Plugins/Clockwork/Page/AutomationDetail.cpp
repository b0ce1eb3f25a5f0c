// The automation detail: its effective mode, header, mode chips and content.

#include "Page/AutomationDetail.h"

#include "Graph/CanvasView.h"
#include "Page/AutomationIndex.h"
#include "Page/FormComponents.h"
#include "Page/IndexRow.h"
#include "Page/Overview.h"
#include "Views/RunsView.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/Controls.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"

#include "UI/Menus.h"
#include "UI/Periodic.h"
#include "UI/Shape.h"
#include "UI/TextFieldStyle.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>

namespace vexo::clockwork {

using namespace ui;

// Builds the detail page of one automation: header, mode chips and the content of the current
// mode. body fetches the automation from the store, tries to read it as a simple form and hands
// both to header; without a form, the Overview chip and the Edit button are left out. mode checks
// the stored choice against the same reading, so chips and content agree. Actions on the store
// hold it weakly and pass the id, so they do nothing once the store is gone. Chips carry a mode as
// its title, which toString and detailMode convert in both directions.
std::string_view toString(DetailMode mode) {
    switch (mode) {
    case DetailMode::overview: return "Overview";
    case DetailMode::steps: return "Steps";
    case DetailMode::runs: return "Runs";
    }
    return "Overview";
}

std::optional<DetailMode> detailMode(std::string_view text) {
    // Matches the titles from toString, so a renamed title keeps working here without a second
    // change.
    for (DetailMode mode : {DetailMode::overview, DetailMode::steps, DetailMode::runs})
        if (toString(mode) == text) return mode;
    return std::nullopt;
}

// A manual trigger counts as well; header disables "Run now" when there is none at all.
bool hasTrigger(const Automation& automation) {
    return std::any_of(automation.nodes.begin(), automation.nodes.end(),
                       [](const Node& node) { return category(node.kind) == NodeCategory::trigger; });
}

// Manual triggers are left out because pausing concerns schedules and feeds; header shows Pause or
// Resume only when this holds.
bool hasScheduleOrFeed(const Automation& automation) {
    return std::any_of(automation.nodes.begin(), automation.nodes.end(), [](const Node& node) {
        return category(node.kind) == NodeCategory::trigger && node.kind != NodeKind::manual;
    });
}

DetailMode AutomationDetail::mode() const {
    std::optional<Automation> automation = store->automation(id);
    // A missing automation counts as advanced, and the short circuit keeps read from dereferencing
    // it.
    const bool advanced = !automation || !SimpleAutomation::read(*automation, viewNow());
    const auto& modes = store->modes().get();
    auto stored = modes.find(id);
    // The stored choice wins; without one, a simple automation opens on its overview and any other
    // on its steps.
    DetailMode mode = stored != modes.end() ? stored->second : advanced ? DetailMode::steps : DetailMode::overview;
    // A stored overview gives way to steps once the automation no longer fits the form, for
    // example after another step was added. The stored value itself is not changed, so the
    // overview returns if the form fits again.
    return mode == DetailMode::overview && advanced ? DetailMode::steps : mode;
}

View AutomationDetail::header(const Automation& automation, const std::optional<SimpleAutomation>& simple) const {
    const Appearance& a = env()[vexoAppearance];
    std::weak_ptr<AutomationStore> weak = store;
    const UUID id = this->id;
    const auto& allRuns = store->runs().get();
    auto found = allRuns.find(id);
    const std::vector<Run> runs = found == allRuns.end() ? std::vector<Run>{} : found->second;
    const auto& runners = store->runners().get();
    auto runner = runners.find(id);
    // An entry among the runners is not enough; the runner must also report that it is running.
    const bool live = runner != runners.end() && runner->second->running();

    View back = Button([weak] { if (auto s = weak.lock()) s->select(std::nullopt); },
                       HStack({.spacing = 4}, {Symbol("chevron.left").font(Font::system(10, FontWeight::semibold)),
                                               Text("Automations")})
                           .font(Font::system(12.5))
                           .foreground(a.colors.secondaryText)
                           .contentShape(Rectangle()))
                    .buttonStyle(ButtonStyle::plain());

    // Looks the name up by id on each read instead of using the copy passed to header, so it
    // follows later changes; a missing automation reads as an empty name.
    Binding<std::string> name([weak, id] {
        auto s = weak.lock();
        auto current = s ? s->automation(id) : std::nullopt;
        return current ? current->name : std::string();
    },
                              [graph = graph.get()](std::string typed) {
                                  // The rename is an edit through the graph, not a direct write to
                                  // the store. `typed` is captured by reference, so the edit has
                                  // to run before change returns, and the raw graph pointer must
                                  // outlive the field.
                                  graph->change(std::nullopt, std::nullopt, [&typed](Automation& edited) { edited.name = typed; });
                              });
    // The text is worked out for paused automations too, since the status line then shows it after
    // "Paused".
    const std::string whenText = when(automation, simple, automation.due(), runs, viewNow());
    View status = HStack({.spacing = 6},
                         {Symbol(!automation.enabled ? "pause.circle" : simple ? "clock" : "point.3.connected.trianglepath.dotted"),
                          Text(automation.enabled ? whenText : "Paused \u00b7 " + whenText)})
                      .font(Font::system(13))
                      .foreground(a.colors.secondaryText);
    View title = VStack({.alignment = HAlign::leading, .spacing = 4},
                        {TextField("Name", name)
                             .accessibilityLabel("Name")
                             .font(a.shell.displayTitle.font())
                             .environment(textFieldStyleKey, TextFieldStyle::plain),
                         std::move(status)});

    std::vector<View> row{std::move(title), Spacer(16)};
    // Stop and "Run now" take the same place in the row, so a running automation cannot be started
    // again from here.
    if (live) {
        row.push_back(Button("Stop", [weak, id] { if (auto s = weak.lock()) s->stop(id); })
                          .buttonStyle(VEXOSecondaryButtonStyle(34, false))
                          .help("Stop waiting on its steps; threads it started keep running"));
    } else {
        // Also clears the picked run, the selection that body binds to the runs view, so an
        // earlier pick does not stay in place for the new run.
        View run = Button([weak, id, picked = picked] {
                              if (auto s = weak.lock()) s->run(id);
                              picked.set(std::nullopt);
                          },
                          HStack({.spacing = 5}, {Symbol("play.fill").font(Font::system(10)), Text("Run now")}))
                       .buttonStyle(VEXOPrimaryButtonStyle(34))
                       .disabled(!hasTrigger(automation));
        // Command-Return belongs to "Run now" alone; while a run is live the shortcut is absent,
        // and Stop has none.
        row.push_back(vexoKeyboardShortcut(std::move(run), KeyEquivalent::returnKey(), EventModifiers::command));
    }
    if (hasScheduleOrFeed(automation)) {
        // Captured when the view is built, so a click applies the opposite of the state the label
        // showed, rather than toggling whatever the state is by then.
        const bool enabled = automation.enabled;
        row.push_back(Button(enabled ? "Pause" : "Resume", [weak, id, enabled] { if (auto s = weak.lock()) s->setEnabled(id, !enabled); })
                          .buttonStyle(VEXOSecondaryButtonStyle(34, false))
                          .help(enabled ? "Stop its schedules and feeds until it's resumed" : "Start its schedules and feeds again"));
    }
    // The form can hold only the simple shape, so other automations are changed through their
    // steps.
    if (simple)
        row.push_back(Button("Edit", [weak, id] { if (auto s = weak.lock()) s->setEditing(AutomationStore::Editing::of(id)); })
                          .buttonStyle(VEXOSecondaryButtonStyle(34, false)));
    // Delete only puts a copy of the automation into `deleting`; deleteConfirm, which body wraps
    // around the page, is bound to that state.
    std::vector<View> items{
        Button("Add Step\u2026", [weak, id, graph = graph.get()] {
            // The mode changes first, because the graph editor is the content only in steps mode
            // and the library belongs to its graph.
            if (auto s = weak.lock()) s->setMode(id, DetailMode::steps);
            graph->setLibrary(Graph::Placement{{40, 40}, graph->opening()});
        }),
        Button("Export\u2026", [weak, id] { if (auto s = weak.lock()) s->exportAutomation(id); }),
        Divider(),
        Button([deleting = deleting, automation] { deleting.set(automation); }, Text("Delete\u2026"), ButtonRole::destructive),
    };
    row.push_back(Menu("More",
                       Symbol("ellipsis")
                           .font(Font::system(13, FontWeight::medium))
                           .frame({.width = 34, .height = 34})
                           .background(Circle().fill(a.colors.controlFill)),
                       std::move(items))
                      .buttonStyle(ButtonStyle::plain())
                      .fixedSize()
                      .help("More"));
    return VStack({.alignment = HAlign::leading, .spacing = 10}, {std::move(back), HStack({.spacing = 10}, std::move(row))});
}

View AutomationDetail::body() const {
    std::optional<Automation> automation = store->automation(id);
    // The automation can vanish from the store while its page is still open; an empty view is
    // shown then, and the code below may dereference it.
    if (!automation) return View();
    const std::optional<SimpleAutomation> simple = SimpleAutomation::read(*automation, viewNow());
    const DetailMode shownMode = mode();
    std::weak_ptr<AutomationStore> weak = store;
    const UUID id = this->id;

    std::vector<std::string> options;
    // Offered under the same condition mode uses to allow the overview, so the current mode always
    // has a chip.
    if (simple) options.emplace_back(toString(DetailMode::overview));
    options.emplace_back(toString(DetailMode::steps));
    options.emplace_back(toString(DetailMode::runs));
    // Reads the resolved mode, not the stored one, so the Steps chip is marked when a stored
    // overview has been overridden.
    Binding<std::string> chosen([shownMode] { return std::string(toString(shownMode)); },
                                [weak, id](std::string title) {
                                    auto s = weak.lock();
                                    // A title that names no mode is ignored and the current mode
                                    // stays.
                                    if (auto mode = detailMode(title); s && mode) s->setMode(id, *mode);
                                });

    View content;
    switch (shownMode) {
    case DetailMode::overview:
        // mode returns overview only for a readable form; the test still guards the dereference,
        // since the form was read separately here.
        if (simple) content = View(Overview(store, *automation, *simple));
        break;
    case DetailMode::steps: content = GraphEditor(graph.get()); break;
    case DetailMode::runs: {
        const auto& runners = store->runners().get();
        auto runner = runners.find(id);
        std::optional<Run> live;
        // The run in progress is taken from its runner and passed apart from the stored runs; it
        // stays empty when nothing is running.
        if (runner != runners.end() && runner->second->running()) live = runner->second->record();
        const auto& allRuns = store->runs().get();
        auto found = allRuns.find(id);
        content = View(RunsView(store, live, found == allRuns.end() ? std::vector<Run>{} : found->second, picked.binding()));
        break;
    }
    }
    // Used as the maximum width and height, so the content may fill the space left below the
    // chips.
    const double infinity = std::numeric_limits<double>::infinity();
    View column = VStack({.alignment = HAlign::leading, .spacing = 0},
                         {header(*automation, simple).padding(Edges::horizontal, 36).padding(Edges::top, 22),
                          HStack({View(Chips(chosen, options)), Spacer()})
                              .padding(Edges::horizontal, 36)
                              .padding(Edges::top, 18)
                              .padding(Edges::bottom, 12),
                          Divider().opacity(0.6),
                          std::move(content).frame({.maxWidth = infinity, .maxHeight = infinity}).id(std::string(toString(shownMode)))})
                      .onAppear([weak, id] { if (auto s = weak.lock()) s->setShown(id); })
                      .onChange<std::string>(automation->name, [weak](const std::string&, const std::string& now) {
                          // Keeps the page's title in step with the name, including edits typed
                          // into the header's field.
                          if (auto s = weak.lock()) s->scope()->pages()->setTitle(now, std::string(AutomationStore::pageID));
                      });
    // Wraps the whole column, so the confirmation is available in every mode.
    return deleteConfirm(std::move(column), deleting.binding(), store);
}

}  // namespace vexo::clockwork
