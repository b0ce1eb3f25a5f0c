// Views redrawn on a periodic schedule.

#include "UI/Periodic.h"

#include "UI/State.h"
#include "UI/ViewLoop.h"

#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace vexo::ui {

namespace {

using Interval = std::chrono::nanoseconds;

// The timer of one view's schedule; it goes with the view's state. Views often pass the moment
// they are built as the start, so a new start moves the schedule's entries without redrawing:
// the redraws keep their period whatever start each evaluation passes.
struct Schedule {
    base::Date start;
    Interval interval;
    std::optional<base::Date> lastRedraw;  // the entry last redrawn for
    std::optional<base::Date> armedFor;  // the entry the loop's timer waits for
    rt::Off off;

    Schedule(base::Date start, Interval interval) : start(start), interval(interval) {}
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;
    ~Schedule() { cancel(); }

    void cancel() {
        if (off) off();
        off = nullptr;
        armedFor.reset();
    }
};

// The latest entry of the schedule at `now`; `now` itself before the start.
base::Date entryAt(base::Date start, Interval interval, base::Date now) {
    if (now < start || interval <= Interval::zero()) return now;
    const auto steps = (now - start) / interval;
    return start + std::chrono::duration_cast<base::Date::duration>(steps * interval);
}

// The first entry at `from` or later (`strictly` later when asked); the start before it.
base::Date entryFrom(base::Date start, Interval interval, base::Date from, bool strictly) {
    if (from < start) return start;
    base::Date entry = entryAt(start, interval, from);
    if (entry < from || (strictly && entry == from)) entry += std::chrono::duration_cast<base::Date::duration>(interval);
    return entry;
}

// When the schedule redraws next: its first entry after `now`, and never sooner than one period
// after the last redraw.
base::Date nextRedraw(const Schedule& schedule, base::Date now) {
    base::Date next = entryFrom(schedule.start, schedule.interval, now, true);
    if (schedule.lastRedraw) {
        const base::Date earliest =
            *schedule.lastRedraw + std::chrono::duration_cast<base::Date::duration>(schedule.interval);
        next = std::max(next, entryFrom(schedule.start, schedule.interval, earliest, false));
    }
    return next;
}

// Arms the loop's timer for the next redraw, or for a sooner one than the timer waits for; each
// redraw raises `tick`, which redraws the view. A schedule without a period never redraws.
void arm(const std::shared_ptr<Schedule>& schedule, const State<std::int64_t>& tick) {
    rt::MainLoop* loop = viewLoop();
    if (!loop || schedule->interval <= Interval::zero()) return;
    const base::Date now = loop->clock().wallNow();
    const base::Date next = nextRedraw(*schedule, now);
    if (schedule->armedFor && *schedule->armedFor <= next) return;
    schedule->cancel();
    schedule->armedFor = next;
    schedule->off = loop->after(std::chrono::duration_cast<rt::Clock::Duration>(next - now),
                                [weak = std::weak_ptr<Schedule>(schedule), tick] {
                                    auto live = weak.lock();
                                    rt::MainLoop* current = viewLoop();
                                    if (!live || !current) return;
                                    live->off = nullptr;
                                    // The entry, not the moment the loop came to it: a timer run
                                    // late must not push the next entry a whole period away.
                                    live->lastRedraw = live->armedFor;
                                    live->armedFor.reset();
                                    tick.set(tick.get() + 1);
                                    arm(live, tick);
                                });
}

struct PeriodicView {
    base::Date start;
    Interval interval;
    std::function<View(base::Date)> content;
    State<std::int64_t> tick{0};
    State<std::shared_ptr<Schedule>> schedule{nullptr};

    View body() const {
        static_cast<void>(tick.get());
        const std::shared_ptr<Schedule>& running = schedule.get();
        if (!running || running->interval != interval) {
            State<std::shared_ptr<Schedule>> scheduleState = schedule;
            State<std::int64_t> tickState = tick;
            detail::afterUpdate([scheduleState, tickState, start = start, interval = interval] {
                auto made = std::make_shared<Schedule>(start, interval);
                arm(made, tickState);
                scheduleState.set(std::move(made));
            });
        } else if (running->start != start) {
            running->start = start;
            arm(running, tick);
        }
        return content(entryAt(start, interval, viewNow()));
    }
};

}  // namespace

base::Date viewNow() {
    rt::MainLoop* loop = viewLoop();
    return loop ? loop->clock().wallNow() : rt::Clock::real()->wallNow();
}

View Periodic(base::Date start, std::chrono::nanoseconds interval, std::function<View(base::Date)> content) {
    return View(PeriodicView{start, interval, std::move(content)});
}

}  // namespace vexo::ui
