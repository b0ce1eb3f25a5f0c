// Views redrawn on a periodic schedule.

#include "UI/Periodic.h"

#include "UI/State.h"
#include "UI/ViewLoop.h"

#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <memory>

namespace vexo::ui {

namespace {

// The timer of one view's schedule; it goes with the view's state.
struct ScheduleTimer {
    base::Date start;
    std::chrono::nanoseconds interval;
    rt::Off off;

    ScheduleTimer(base::Date start, std::chrono::nanoseconds interval) : start(start), interval(interval) {}
    ScheduleTimer(const ScheduleTimer&) = delete;
    ScheduleTimer& operator=(const ScheduleTimer&) = delete;
    ~ScheduleTimer() {
        if (off) off();
    }
};

// The latest entry of the schedule at `now`; `now` itself before the start.
base::Date entryAt(base::Date start, std::chrono::nanoseconds interval, base::Date now) {
    if (now < start || interval <= std::chrono::nanoseconds::zero()) return now;
    const auto steps = (now - start) / interval;
    return start + std::chrono::duration_cast<base::Date::duration>(steps * interval);
}

// Arms the timer for the entry after `now`; each entry raises `tick`, which redraws the view.
void arm(const std::weak_ptr<ScheduleTimer>& weak, State<std::int64_t> tick) {
    auto timer = weak.lock();
    rt::MainLoop* loop = viewLoop();
    if (!timer || !loop) return;
    const base::Date now = loop->clock().wallNow();
    const base::Date next = now < timer->start ? timer->start : entryAt(timer->start, timer->interval, now) + timer->interval;
    timer->off = loop->after(std::chrono::duration_cast<rt::Clock::Duration>(next - now), [weak, tick] {
        tick.set(tick.get() + 1);
        arm(weak, tick);
    });
}

struct PeriodicView {
    base::Date start;
    std::chrono::nanoseconds interval;
    std::function<View(base::Date)> content;
    State<std::int64_t> tick{0};
    State<std::shared_ptr<ScheduleTimer>> timer{nullptr};

    View body() const {
        static_cast<void>(tick.get());
        const auto& running = timer.get();
        if (!running || running->start != start || running->interval != interval) {
            State<std::shared_ptr<ScheduleTimer>> timerState = timer;
            State<std::int64_t> tickState = tick;
            detail::afterUpdate([timerState, tickState, start = start, interval = interval] {
                auto made = std::make_shared<ScheduleTimer>(start, interval);
                arm(made, tickState);
                timerState.set(std::move(made));
            });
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
