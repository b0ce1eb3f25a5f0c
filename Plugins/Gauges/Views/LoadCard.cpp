// The card's stack: header, held line, criteria, rule, top consumers and sessions.

#include "Views/LoadCard.h"

#include "Views/Gauges.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

namespace gauges {

using namespace vexo::ui;

namespace {

// The platform's standard text styles.
Font headline() { return Font::system(13, FontWeight::semibold); }
Font subheadline() { return Font::system(11, FontWeight::medium); }
Font caption() { return Font::system(10); }
Color secondary() { return Color::system(SystemColor::secondaryLabel); }

// The width may give way but the height may not, so a long text wraps onto more lines instead of
// being cut off.
View captionLine(std::string text) {
    return Text(std::move(text)).font(caption()).foreground(secondary()).fixedSize(false, true);
}

// The dot takes the criterion's own level, not the reading's held one, so a card held at warning
// can show green dots once the load has eased.
View criterionRow(const MachineLoadSample::Criterion& criterion, const vexo::Appearance& theme) {
    return HStack({.alignment = VAlign::firstTextBaseline, .spacing = 6},
                  {
                      Circle().fill(Gauges::color(criterion.level, theme)).frame({.width = 7, .height = 7}),
                      VStack({.alignment = HAlign::leading, .spacing = 2},
                             {
                                 Text(criterion.name).font(subheadline()).fixedSize(false, true),
                                 Text(criterion.value).font(caption()).monospacedDigit().fixedSize(false, true),
                                 captionLine(criterion.thresholds),
                             }),
                  });
}

}  // namespace

// Sections are gathered in a list because most are optional: an absent one adds no item and so
// leaves no gap in the stack.
View LoadCard::body() const {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    const std::string level(vexo::word(reading.level));
    std::vector<View> items{
        HStack({.alignment = VAlign::center, .spacing = 6},
               {
                   Symbol(Gauges::symbol(reading.resource)).foreground(Gauges::color(reading.level, theme)),
                   Text(std::string(vexo::name(reading.resource)) + " " + level).font(headline()),
               }),
    };
    // Relies on the levels ascending from ok to critical. Held at critical with a latest level of
    // warning gives "Now warning; held at critical"; an equal or missing latest level adds no
    // line. The 30 seconds are written out here, so they must change together with
    // LoadMonitor::hold.
    if (now && *now < reading.level)
        items.push_back(captionLine("Now " + std::string(vexo::word(*now)) + "; held at " + level +
                                    " from a sample in the last 30 seconds."));
    if (reading.criteria) {
        std::int64_t position = 0;
        // Rows are identified by position, so two criteria with the same name stay distinct.
        for (const MachineLoadSample::Criterion& criterion : *reading.criteria)
            items.push_back(criterionRow(criterion, theme).id(position++));
    }
    if (reading.rule) items.push_back(captionLine(*reading.rule));
    // An empty list is treated like a missing one, so the heading never stands alone.
    if (reading.top && !reading.top->empty()) {
        std::vector<View> top{Text("Busiest of your processes (% of one core)").font(subheadline())};
        for (const std::string& entry : *reading.top)
            top.push_back(Text(entry).font(caption()).monospacedDigit().fixedSize(false, true).id(entry));
        items.push_back(VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(top)));
    }
    if (latest)
        items.push_back(captionLine(std::to_string(latest->sessions) + " Claude Code sessions running, " +
                                    std::to_string(latest->busy) + " mid-turn"));
    // The padding goes around the 300-wide frame, so the whole card is 300 + 2 * 14 = 328 wide.
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(items))
        .fixedSize(false, true)
        .frame({.width = 300, .alignment = Alignment::leading()})
        .padding(14);
}

}  // namespace gauges
