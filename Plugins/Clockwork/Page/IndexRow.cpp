// The index row and the when text.

#include "Page/IndexRow.h"

#include "Store/AutomationStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Controls.h"
#include "UI/Menus.h"
#include "UI/Periodic.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::clockwork {

using namespace ui;

// Builds an index row and its one-line text from the automation, its stored runs and its runner.
// The caller of the row supplies the simple form and the due time, which choose the icon and the
// wording here, while runs and runners are looked up in the store by the automation's id. The
// shorter when() reads those two values itself and then follows the same path. Menu and click
// actions go back to the store through a weak pointer and the id.
std::string when(const Automation& automation, const std::optional<SimpleAutomation>& simple, std::optional<Date> due,
                 const std::vector<Run>& runs, Date now) {
    if (!simple) return automation.summary(runs, now);
    if (!automation.enabled) return simple->summary(now);
    // An enabled automation without a due time has nothing ahead: a one-time one reads "Done", a
    // repeating one shows its summary without a "Next" part.
    if (!due) return simple->repeats == SimpleAutomation::Repeat::once ? "Done" : simple->summary(now);
    return simple->summary(now) + " \u00b7 Next " + SimpleAutomation::when(*due, now);
}

std::string when(const Automation& automation, const std::vector<Run>& runs, Date now) {
    return when(automation, SimpleAutomation::read(automation, now), automation.due(), runs, now);
}

View IndexRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    const Date now = viewNow();
    const auto& allRuns = store->runs().get();
    const auto found = allRuns.find(automation.id);
    // An automation without stored runs has no map entry; the static empty list gives the
    // reference below something that outlives the expression, without copying the runs.
    static const std::vector<Run> none;
    const std::vector<Run>& runs = found == allRuns.end() ? none : found->second;
    const auto& runners = store->runners().get();
    const auto runner = runners.find(automation.id);
    // A runner entry alone does not count as live; it must also report that it is running.
    const bool live = runner != runners.end() && runner->second->running();

    // A live run hides the failure mark of the one before it. Runs are stored oldest first, so
    // back() is the latest, and the empty check must come before it.
    View mark;
    if (live) mark = ProgressView(ControlSize::small).help("Running");
    else if (!runs.empty() && runs.back().failed)
        mark = Symbol("exclamationmark.circle.fill").foreground(a.palette.red).help("Its last run failed");

    View tile = Symbol(simple ? "clock" : "point.3.connected.trianglepath.dotted")
                    .font(Font::system(14))
                    .foreground(a.colors.secondaryText)
                    .frame({.width = 28, .height = 28})
                    .background(RoundedRectangle(7).fill(a.colors.text.opacity(0.05)));
    View texts = VStack({.alignment = HAlign::leading, .spacing = 2},
                        {Text(automation.name.empty() ? "Untitled" : automation.name)
                             .font(Font::system(14, FontWeight::medium))
                             .lineLimit(1),
                         Text(when(automation, simple, due, runs, now))
                             .font(Font::system(12))
                             .foreground(a.colors.secondaryText)
                             .lineLimit(1)});
    View label = HStack({.spacing = 12},
                        {std::move(tile), std::move(texts), Spacer(8), std::move(mark),
                         automation.enabled ? View()
                                            : Text("Paused").font(Font::system(12)).foreground(a.colors.tertiaryText),
                         Symbol("chevron.right").font(Font::system(10, FontWeight::semibold)).foreground(a.colors.tertiaryText)})
                     .padding(Edges::horizontal, 14)
                     .frame({.minHeight = 58})
                     .background(Rectangle().fill(a.colors.text.opacity(hovering.get() ? 0.03 : 0)))
                     .contentShape(Rectangle());

    const UUID id = automation.id;
    std::weak_ptr<AutomationStore> weak = store;
    // The menu item's title and its action use the same drawn value, so "Pause" writes false and
    // "Resume" writes true.
    const bool enabled = automation.enabled;
    // Delete only calls the row's callback, which asks first; the check covers a row built without
    // one.
    std::vector<View> menu{
        Button("Run Now", [weak, id] { if (auto s = weak.lock()) s->run(id); }).disabled(live),
        Button(enabled ? "Pause" : "Resume", [weak, id, enabled] { if (auto s = weak.lock()) s->setEnabled(id, !enabled); }),
        Button("Export\u2026", [weak, id] { if (auto s = weak.lock()) s->exportAutomation(id); }),
        Divider(),
        Button([remove = remove] { if (remove) remove(); }, Text("Delete\u2026"), ButtonRole::destructive),
    };
    View row = Button([weak, id] { if (auto s = weak.lock()) s->open(id); }, std::move(label))
                   .buttonStyle(ButtonStyle::plain())
                   .onHover([hovering = hovering](bool inside) { hovering.set(inside); })
                   .contextMenu(std::move(menu));
    // The inset of 54 is the row's padding 14, the tile's 28 and the gap of 12, so the divider
    // starts where the texts do.
    return VStack({.spacing = 0}, {std::move(row), last ? View() : Divider().opacity(0.6).padding(Edges::leading, 54)});
}

}  // namespace vexo::clockwork
