// The timeline panel: asking the providers and listing their lines.

#include "Window/TimelinePanel.h"

#include "Kit/AppearanceCenter.h"

#include "Base/DateText.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

namespace vexo::host {

using namespace ui;

namespace {

// Fetches the past week's timeline and draws it as a scrolling list under a header with a refresh
// button. A refresh raises the loading flag in the shared WindowState and spawns a task on the
// main loop; the task stores the lines, drops the flag and raises the answer counter. The panel
// reads flag and counter, so each change draws it again from the stored lines, which are a plain
// vector and announce nothing themselves. The first appearance starts a refresh, and a failed one
// keeps the lines already there.
constexpr auto kShownPast = std::chrono::hours(24 * 7);

// Takes the services by value, so the coroutine's own copy keeps the state alive while it is
// suspended.
rt::Task<void> askTimeline(WindowServices services) {
    rt::Task<std::vector<TimelineLine>> asking = services.timeline(services.loop->clock().wallNow() - kShownPast);
    std::vector<TimelineLine> lines = co_await std::move(asking);
    WindowState& state = *services.state;
    // Stored before the observables are set: a view drawn again by either of them must already
    // find the new lines.
    state.timeline = std::move(lines);
    state.timelineLoading.set(false);
    state.timelineAnswered.set(state.timelineAnswered.peek() + 1);
}

}  // namespace

void refreshTimeline(const WindowServices& services) {
    WindowState& state = *services.state;
    // The loading flag is also the guard against a second request while one is under way.
    if (!services.timeline || state.timelineLoading.peek()) return;
    state.timelineLoading.set(true);
    rt::spawn(*services.loop, askTimeline(services), {}, [state = services.state, log = services.log](std::exception_ptr error) {
        if (!error) return;
        // On success the task has dropped the flag itself. After a throw it must be dropped here,
        // or the guard above would turn away every later refresh.
        state->timelineLoading.set(false);
        try {
            // Thrown again only to tell the types apart: a cancellation ends quietly, other
            // standard exceptions are logged.
            std::rethrow_exception(error);
        } catch (const rt::CancelledError&) {
        } catch (const std::exception& failure) {
            if (log) log("timeline.failed", failure.what());
        }
    });
}

ui::View TimelinePanel::body() const {
    const Appearance& theme = env()[vexoAppearance];
    WindowState& state = *services.state;
    const std::uint64_t answered = state.timelineAnswered.get();
    const bool loading = state.timelineLoading.get();
    WindowServices captured = services;
    std::vector<View> rows;
    rows.push_back(HStack({.alignment = VAlign::center, .spacing = 6},
                          {Text(loading ? "Asking\u2026" : "The last week").font(theme.type.small.font()).foreground(theme.colors.tertiaryText),
                           Spacer(),
                           Button([captured] { refreshTimeline(captured); }, Symbol("arrow.clockwise"))
                               .buttonStyle(ButtonStyle::plain())
                               .help("Refresh")
                               .accessibilityLabel("Refresh Timeline")
                               .disabled(loading)})
                       .padding(EdgeInsets{6, 12, 6, 12})
                       .id("header"));
    const Date now = services.loop->clock().wallNow();
    for (std::size_t i = 0; i < state.timeline.size(); ++i) {
        const TimelineLine& line = state.timeline[i];
        // Relies on each line holding at least one entry, with the newest in front.
        const TimelineEntry& newest = line.entries.front();
        // Under an episode's title, what its newest entry is; under an entry's own, its detail.
        std::string detail = newest.title != line.title ? newest.title : newest.detail;
        // The separator appears only after some text: "Merged" becomes "Merged · " and the date,
        // an empty detail just the date.
        detail += (detail.empty() ? "" : " · ") + base::relativeDate(line.date, now);
        // The action holds its own copy of the function, since the next answer replaces the vector
        // that `line` refers to.
        rows.push_back(Button([open = newest.open] {
                                  if (open) open();
                              },
                              HStack({.alignment = VAlign::top, .spacing = 8},
                                     {Symbol(newest.symbol).foreground(theme.colors.secondaryText).frame({.width = 16}),
                                      VStack({.alignment = HAlign::leading, .spacing = 2},
                                             {Text(line.title).font(theme.type.sidebarRow.font()).foreground(theme.colors.text).lineLimit(2),
                                              Text(detail).font(theme.type.small.font()).foreground(theme.colors.secondaryText).lineLimit(1)}),
                                      Spacer(0)})
                                  .padding(EdgeInsets{6, 12, 6, 12})
                                  .frame({.maxWidth = infinity, .alignment = Alignment::leading()})
                                  .contentShape(Rectangle()))
                           .buttonStyle(ButtonStyle::plain())
                           .accessibilityLabel(line.title)
                           .id(line.episode.value_or(newest.id)));
    }
    // Before the first answer the text stays blank, so the panel does not claim a quiet week it
    // has not asked about.
    if (state.timeline.empty() && !loading)
        rows.push_back(Text(answered == 0 ? "" : "Nothing happened in your projects this week.")
                           .font(theme.type.small.font())
                           .foreground(theme.colors.tertiaryText)
                           .padding(16)
                           .id("empty"));
    return ScrollView(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows)).frame({.maxWidth = infinity}))
        .frame({.maxWidth = infinity, .maxHeight = infinity})
        .onAppear([captured, answered] {
            // Later appearances show the kept lines without asking. If the first request failed
            // the counter is still 0, so the next appearance tries again.
            if (answered == 0) refreshTimeline(captured);
        })
        .accessibilityContainer("Timeline");
}

}  // namespace vexo::host
