// The log view: its header, job strip, line list and clock.

#include "Views/LogView.h"

#include "Views/Durations.h"
#include "Views/JobRow.h"
#include "Views/StateMark.h"
#include "Views/SymbolLabel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "Base/DateText.h"
#include "Runtime/Sleep.h"
#include "Runtime/Task.h"
#include "UI/Grid.h"
#include "UI/Menus.h"
#include "UI/SubtreeLooks.h"
#include "UI/Views.h"

#include <chrono>
#include <limits>

namespace vexo::conveyor {

using namespace ui;

namespace {

// Draws a run's log as a header above a lazily built list of lines. The header combines the tab's
// fixed state with the feed's detail, error and following flag, and measures durations to `now`,
// which a one-second task on the body keeps current. The list lays out its cells from the line
// count and the truncation flag, and takes each line from the feed when its cell is built. The
// measured width chooses between two row layouts, and a changed line count or layout scrolls the
// list back to its end.
constexpr double logFill = std::numeric_limits<double>::infinity();
// Below this width a line's time and name column leave its text too little room to be read beside
// them (the time, the 90-point name column, two gaps and some twenty characters): the text goes
// under them instead.
constexpr double besideWidth = 360;

// One line of the log; skipped while equal, so a list redrawn for a new line or a tick of the
// clock builds only the rows it has not shown yet.
struct LogLineRow {
    LogLine line;
    // Part of the compared value, so a change of layout makes the row unequal and has it built
    // again.
    bool under = false;

    View body() const {
        const Appearance& a = env()[vexoAppearance];
        std::vector<View> items{Text(base::clockTime(line.at)).foreground(a.colors.tertiaryText)};
        // The step names the column if the line has one, otherwise the job. With neither, the
        // column is left out and no gap is kept for it.
        const std::optional<std::string>& name = line.step() ? line.step() : line.job();
        if (name)
            items.push_back(Text(*name).foreground(a.colors.accent).lineLimit(1).frame({.width = 90, .alignment = Alignment::leading()}));
        View text = Text(std::string(line.text()))
                        .foreground(line.level() == "error" ? a.colors.error : a.colors.text)
                        .textSelection(true)
                        .frame({.maxWidth = logFill, .alignment = Alignment::leading()});
        if (under)
            return VStack({.alignment = HAlign::leading, .spacing = 1},
                          {HStack({.alignment = VAlign::firstTextBaseline, .spacing = 8}, std::move(items)), std::move(text)});
        items.push_back(std::move(text));
        return HStack({.alignment = VAlign::firstTextBaseline, .spacing = 8}, std::move(items));
    }
    // Compares line and layout; Equatable in lines() relies on it to skip rows.
    friend bool operator==(const LogLineRow&, const LogLineRow&) = default;
};

// The state handle is taken by value, so the coroutine's frame owns its copy and does not depend
// on the view that started it. The loop has no exit of its own and runs until its task is ended
// from outside.
rt::Task<void> tickLogClock(State<base::Date> now) {
    rt::MainLoop& loop = MainThread::loop();
    for (;;) {
        co_await rt::sleep(loop, std::chrono::seconds(1));
        now.set(loop.clock().wallNow());
    }
}

}  // namespace

// Wall time and not monotonic time, because it is compared with the dates of runs and jobs.
base::Date LogView::currentDate() { return MainThread::loop().clock().wallNow(); }

View LogView::header() const {
    const Appearance& a = env()[vexoAppearance];
    const std::optional<RunDetail>& detail = feed->detail.get();
    // Read once, so the run's duration and those of its jobs are measured to the same moment.
    const base::Date at = now.get();
    // Until the detail arrives the mark shows queued, while title, number and repository come from
    // the tab's own state and are there from the start.
    std::vector<View> row{StateMark{detail ? detail->run.state() : RunState(RunState::queued), 14},
                          Text(state.title + " #" + std::to_string(state.number)).font(a.type.title.font()),
                          Text(state.owner + "/" + state.repo).foreground(a.colors.secondaryText), Spacer()};
    if (detail) {
        std::string word(detail->run.state().word());
        // With a completion date the duration no longer depends on `at` and stands still while the
        // clock goes on.
        if (std::optional<std::string> duration = elapsed(detail->run.created(), detail->run.completed(), at))
            word += " \u00b7 " + *duration;
        row.push_back(Text(std::move(word)).foreground(a.colors.secondaryText).monospacedDigit());
    }
    // Also shown before the detail is known. Once the run is no longer open the label goes, even
    // if the feed still reports following.
    if (feed->following.get() && (!detail || detail->run.state().isOpen()))
        row.push_back(symbolLabel("dot.radiowaves.left.and.right", "Live").foreground(a.colors.success));
    std::vector<View> blocks{HStack({.alignment = VAlign::center, .spacing = 8}, std::move(row))};
    if (const std::optional<std::string>& error = feed->error.get())
        blocks.push_back(symbolLabel("exclamationmark.triangle", *error).foreground(a.colors.warning).id("error"));
    if (detail && !detail->jobs.empty()) {
        std::vector<View> jobs;
        for (const WorkflowJob& job : detail->jobs)
            jobs.push_back(View(JobRow{job, at}).frame({.minWidth = 160, .alignment = Alignment::leading()}).id(job.id));
        blocks.push_back(ScrollView(ScrollAxes::horizontal, HStack({.alignment = VAlign::top, .spacing = 16}, std::move(jobs)))
                             .scrollIndicators(ScrollIndicatorVisibility::hidden)
                             .id("jobs"));
    }
    return VStack({.alignment = HAlign::leading, .spacing = 8}, std::move(blocks)).font(a.type.body.font()).padding(12);
}

View LogView::lines() const {
    const Appearance& a = env()[vexoAppearance];
    const std::size_t count = feed->lines.get().size();
    const bool truncated = feed->truncated.get();
    const std::optional<RunDetail>& detail = feed->detail.get();
    const bool waiting = detail && detail->run.state() == RunState::queued;
    // The cells: the truncation note, the lines, the note of an empty log, the end marker.
    const std::size_t first = truncated ? 1 : 0;
    // The note takes a cell only when there are no lines, so it and the lines never appear
    // together.
    const std::size_t notes = count == 0 ? 1 : 0;
    const std::size_t cells = first + count + notes + 1;
    const double shown = width.get();
    // A width of zero counts as not measured yet and keeps the text beside the columns. At exactly
    // 360 it stays beside them; at 359 it goes under.
    const bool under = shown > 0 && shown < besideWidth;
    // Cells are built lazily, possibly after this method has returned, so the closure owns copies
    // of the feed pointer, the counts and the colours instead of referring to locals.
    auto cell = [feed = feed, first, count, cells, waiting, under, tertiary = a.colors.tertiaryText,
                 secondary = a.colors.secondaryText](std::size_t index) -> View {
        if (index < first) return Text("\u2026 older lines are gone").foreground(tertiary).id("truncated");
        if (index + 1 == cells) return Rectangle().fill(Color::clear()).frame({.height = 1}).id("end");
        if (index - first < count) {
            const LogLine& line = feed->lines.peek()[index - first];
            // The id comes from the line, because its index shifts when older lines go or the
            // truncation note appears in front.
            return Equatable(LogLineRow{line, under}).id(line.id);
        }
        // Reached only when the count is zero, as the other cells have returned by now.
        return Text(waiting ? "Waiting for a runner. Lines appear here as they arrive." : "No log lines yet.")
            .foreground(secondary)
            .id("empty");
    };
    // The handlers below run later, so they capture these handles by value; setting a handle
    // changes the same state that this view reads.
    State<ScrollPosition> scroll = position;
    State<double> measured = width;
    return ScrollView(LazyVGrid({.columns = {.minimum = 0, .maximum = logFill, .spacing = 0}, .alignment = HAlign::leading, .spacing = 1},
                                cells, std::move(cell))
                          .font(a.type.mono.font())
                          .padding(12))
        .scrollPosition(position.binding())
        .onChange<std::size_t>(count,
                               [scroll](const std::size_t&, const std::size_t&) {
                                   // To the end of the content, which the end marker closes; a
                                   // lazily built list builds its last rows for it.
                                   ScrollPosition asked = scroll.get();
                                   // scrollTo changes only the local copy; the set after it is
                                   // what hands the request to the scroll view.
                                   asked.scrollTo(ScrollEdge::bottom);
                                   scroll.set(asked);
                               })
        .frame({.maxWidth = logFill, .maxHeight = logFill, .alignment = Alignment::topLeading()})
        .onChange<bool>(under,
                        [scroll](const bool&, const bool&) {
                            // Rows laid out anew are of other heights: back to the end they were at.
                            ScrollPosition asked = scroll.get();
                            asked.scrollTo(ScrollEdge::bottom);
                            scroll.set(asked);
                        })
        .onSizeChange([measured](Size size) {
            // Only a changed width is stored. The width feeds the layout, so writing it on each
            // size report could start needless redraws; a change of height alone is ignored.
            if (size.width != measured.get()) measured.set(size.width);
        })
        .id("log");
}

View LogView::body() const {
    const Appearance& a = env()[vexoAppearance];
    // Copied out of the view so that the clock task captures the state handle and not `this`.
    State<base::Date> clock = now;
    return VStack({.alignment = HAlign::leading, .spacing = 0}, {header(), Divider(), lines()})
        .frame({.maxWidth = logFill, .maxHeight = logFill, .alignment = Alignment::topLeading()})
        .background(Rectangle().fill(a.colors.contentBackground))
        .task("clock", [clock] { return tickLogClock(clock); });
}

}  // namespace vexo::conveyor
