// A job's line and its step lines.

#include "Views/JobRow.h"

#include "Views/Durations.h"
#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

#include <algorithm>

namespace vexo::conveyor {

using namespace ui;

// Lays a job out as a heading row with its mark, name and duration, followed by one indented row
// per step. The running time is measured to the `now` it was given and not to a clock, so it
// advances only when the caller builds the row with a later date.
View JobRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    const FontSpec& text = a.sidebar.panelText;
    std::optional<std::string> duration = elapsed(job.started(), job.completed(), now);
    std::vector<View> rows;
    rows.push_back(HStack({.alignment = VAlign::center, .spacing = 6},
                          {StateMark{job.state(), 11},
                           Text(job.name).font(text.withWeight(FontWeight::medium).font()).foreground(a.colors.text).lineLimit(std::nullopt),
                           Spacer(4),
                           duration ? Text(*duration).font(text.font()).foreground(a.colors.secondaryText).monospacedDigit()
                                    : View()}));
    // A copy, since body is const and must leave the job as it is. The stable sort keeps steps of
    // equal order as they were received: orders 2, 1, 1 become the two 1s in their old sequence,
    // then 2.
    std::vector<WorkflowStep> steps = job.steps;
    std::ranges::stable_sort(steps, {}, &WorkflowStep::order);
    for (const WorkflowStep& step : steps) {
        const RunState state = step.state();
        const bool dim = state == RunState::queued || state == RunState::skipped;
        // Identified by the step's id and not by its place, so a row stays the same step when
        // others are added.
        rows.push_back(HStack({.alignment = VAlign::center, .spacing = 6},
                              {StateMark{state, 9},
                               Text(step.name).lineLimit(1).foreground(dim ? a.colors.tertiaryText : a.colors.secondaryText)})
                           .font(text.font())
                           .padding(Edges::leading, 16)
                           .id(step.id));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 3}, std::move(rows));
}

}  // namespace vexo::conveyor
