// The runs list beside the picked run's detail, and its rows.

#include "Views/RunsView.h"

#include "Views/RunDetail.h"
#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "Base/DateText.h"

#include "UI/Menus.h"
#include "UI/Periodic.h"
#include "UI/SelectableList.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::clockwork {

using namespace ui;

// The live run leads, and walking the stored runs backwards turns oldest first into newest first.
// With C live and A, B, C stored the result is C, B, A.
std::vector<Run> RunsView::listed() const {
    std::vector<Run> list;
    if (live) list.push_back(*live);
    // The live run may already be stored. Listing it twice would give two rows the same id, and
    // the selection tells rows apart by id.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        if (!live || run->id != live->id) list.push_back(*run);
    return list;
}

View RunsView::body() const {
    const Appearance& a = env()[vexoAppearance];
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<Run> list = listed();
    // This return must stay ahead of `list.front()` below, which needs at least one run.
    if (list.empty())
        return VStack({.spacing = 8},
                      {Symbol("clock").font(Font::system(28)).foreground(a.colors.tertiaryText),
                       Text("No runs yet. Press Run, or wait for its schedule.").foreground(a.colors.secondaryText)})
            .frame({.maxWidth = infinity, .maxHeight = infinity});
    const std::optional<UUID> pick = picked.get();
    // Points into `list`, which stays unchanged until the body returns. With no pick, or one no
    // longer listed, the first run remains, so a new run then takes over the detail.
    const Run* shown = &list.front();
    for (const Run& run : list)
        if (pick && run.id == *pick) shown = &run;

    std::vector<SelectableRow> rows;
    for (const Run& run : list) rows.push_back({run.id.toString(), View(RunRow(run))});
    // Reads the run shown rather than the pick, so the first row is marked even when nothing was
    // picked. A cleared choice writes an empty pick.
    Binding<std::optional<std::string>> selection([id = shown->id.toString()] { return std::optional<std::string>(id); },
                                                  [picked = picked](std::optional<std::string> chosen) {
                                                      picked.set(chosen ? UUID::fromString(*chosen) : std::nullopt);
                                                  });
    // The id gives each run a detail of its own. Step cards are identified by node, which runs of
    // one automation can share, so without it a card's open state could pass to another run.
    return HStack({.spacing = 0}, {View(SelectableList(std::move(rows), selection)).frame({.width = 230, .maxHeight = infinity}),
                                   Divider().opacity(0.5),
                                   View(RunDetail(store, *shown)).id(shown->id.toString())});
}

View RunRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    const Run shown = run;
    View status = Periodic(viewNow(), std::chrono::seconds(1), [shown, secondary = a.colors.secondaryText](Date now) {
        std::vector<std::string> parts;
        // Goes by the missing end, not by the state, as does the shimmer below.
        if (!shown.ended) parts.push_back("Running");
        parts.push_back(shown.duration(now));
        parts.push_back(shown.scheduled ? "scheduled" : "by hand");
        std::string line;
        for (const std::string& part : parts) line += (line.empty() ? "" : " \u00b7 ") + part;
        return vexoShimmer(Text(line).font(Font::system(11)).lineLimit(1), !shown.ended, secondary, std::nullopt);
    });
    return HStack({.spacing = 8},
                  {View(StateMark(run.status())).font(Font::system(12)),
                   VStack({.alignment = HAlign::leading, .spacing = 2},
                          {Text(base::weekdayMonthDayTime(run.date)).font(Font::system(12, FontWeight::medium)).lineLimit(1),
                           std::move(status)})})
        .padding(Edges::vertical, 2);
}

}  // namespace vexo::clockwork
