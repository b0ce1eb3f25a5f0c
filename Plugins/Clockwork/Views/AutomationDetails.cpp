// The sidebar section of the focused automation.

#include "Views/AutomationDetails.h"

#include "Model/NodeKind.h"
#include "Store/AutomationStore.h"
#include "Views/RunDetail.h"
#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"

#include "Base/DateText.h"
#include "Base/TextCase.h"

#include "UI/Periodic.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::clockwork {

using namespace ui;

namespace {

// Callers pass the title in ordinary case; it is upper-cased here, so "Steps" is shown as "STEPS".
View detailsSection(const Appearance& a, const std::string& title, View content) {
    return VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionHeaderSpacing},
                  {Text(base::uppercased(title)).font(Font::system(10, FontWeight::semibold)).foreground(a.colors.tertiaryText),
                   std::move(content)});
}

View kindLabel(const Node& node) {
    return HStack({.spacing = 6}, {Symbol(std::string(symbol(node.kind))), Text(node.shownName())});
}

}  // namespace

// No focused automation, or one the store no longer has, gives an empty view. Otherwise a focused
// step that still exists selects the step view, and everything else the view of the whole
// automation.
View AutomationDetails::body() const {
    const Appearance& a = env()[vexoAppearance];
    const std::optional<UUID> focused = store->focusedAutomation().get();
    if (!focused) return View();
    const std::optional<Automation> automation = store->automation(*focused);
    if (!automation) return View();
    const UUID id = automation->id;
    // The button actions hold the store weakly and do nothing once it is gone, so a view that
    // lingers does not keep it alive.
    std::weak_ptr<AutomationStore> weak = store;
    const std::optional<Run> latest = store->latest(id);
    const auto& focus = store->focus().get();
    auto entry = focus.find(id);
    // Looked up in the local copy of the automation, so the pointer is used only while this body
    // runs; the actions capture ids instead. It is null when no step is focused or the focused one
    // has no match, and the view of the whole automation is shown.
    const Node* step = entry != focus.end() ? automation->node(entry->second) : nullptr;

    std::vector<View> parts;
    if (step) {
        parts.push_back(VStack({.alignment = HAlign::leading, .spacing = 6},
                               {Button([weak, id] { if (auto s = weak.lock()) s->setFocus(id, std::nullopt); },
                                       HStack({.spacing = 4}, {Symbol("chevron.left"), Text("All Steps")}).font(Font::system(11.5)))
                                    .buttonStyle(ButtonStyle::borderless()),
                                kindLabel(*step).font(Font::system(13, FontWeight::semibold)),
                                Text(std::string(summary(step->kind))).font(Font::system(12)).foreground(a.colors.secondaryText)}));
        View content;
        // Points into latest, which lives until the end of this body. The search stops at the
        // first record of the step.
        const Run::Step* reached = nullptr;
        if (latest)
            for (const Run::Step& ran : latest->steps)
                if (ran.node == step->id) {
                    reached = &ran;
                    break;
                }
        // Three cases: the step's card when the run has a record of it, one message when there is
        // a run without such a record, and another when there is no run at all.
        if (reached) content = View(StepCard(store, *latest, *reached, true)).id(reached->node.toString());
        else
            content = Text(latest ? "The latest run didn't reach it." : "It hasn't run yet.")
                          .font(Font::system(12))
                          .foreground(a.colors.secondaryText);
        parts.push_back(detailsSection(a, "In the latest run", std::move(content)));
    } else {
        const auto& allRuns = store->runs().get();
        auto found = allRuns.find(id);
        // An automation without an entry is treated as one with an empty list of runs.
        const std::vector<Run> runs = found == allRuns.end() ? std::vector<Run>{} : found->second;
        // Taken once, so the summary and the duration of the latest run are measured against the
        // same moment.
        const Date now = viewNow();
        parts.push_back(VStack({.alignment = HAlign::leading, .spacing = 6},
                               {Text(automation->name.empty() ? "Untitled" : automation->name).font(Font::system(13, FontWeight::semibold)),
                                Text(automation->summary(runs, now)).font(Font::system(12)).foreground(a.colors.secondaryText)}));
        std::vector<View> rows;
        // Rows follow the order of the automation's nodes. A click stores the node's id as the
        // focus, which brings up the step view above; the id is captured by value because the node
        // belongs to a copy that ends with this body.
        for (const Node& node : automation->nodes)
            rows.push_back(Button([weak, id, node = node.id] { if (auto s = weak.lock()) s->setFocus(id, node); },
                                  kindLabel(node).font(Font::system(12)).contentShape(Rectangle()))
                               .buttonStyle(ButtonStyle::plain())
                               .help("See what it did in the latest run")
                               .id(node.id.toString()));
        parts.push_back(detailsSection(a, "Steps", VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(rows))));
        // An automation that has never run gets no section here, only its name, summary and steps.
        if (latest) {
            std::vector<View> lines{HStack({.spacing = 6}, {View(StateMark(latest->status())), Text(base::abbreviatedDateTime(latest->date)),
                                                            Text("\u00b7"), Text(latest->duration(now))})
                                        .font(Font::system(12))};
            // Only the first failed step in the run's order is shown, to keep the section short. A
            // step named "Build" that failed without a note reads "Build: failed".
            for (const Run::Step& ran : latest->steps)
                if (ran.state == Run::State::failed) {
                    lines.push_back(Text(ran.name + ": " + ran.note.value_or("failed")).font(Font::system(12)).foreground(a.palette.red));
                    break;
                }
            // The same lines serve a run that goes on and one that has ended; only the title tells
            // them apart.
            parts.push_back(detailsSection(a, latest->ended ? "Latest run" : "Running now",
                                    VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(lines))));
        }
    }
    // The unlimited width lets the section fill the sidebar, with its content held at the leading
    // edge.
    return VStack({.alignment = HAlign::leading, .spacing = a.sidebar.sectionSpacing}, std::move(parts))
        .foreground(a.colors.text)
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()});
}

}  // namespace vexo::clockwork
