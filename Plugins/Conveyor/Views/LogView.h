#pragma once

// The content of a "log" tab: a header with the run's mark, title and number, repository, state
// and running time, "Live" while the feed follows an open run, the feed's last error and a strip
// of job cards; under a divider the run's lines, each with its time, its step or job and its text,
// in a lazily built list that only builds the rows in sight and keeps to its end as lines arrive.
// In a list too narrow to hold a line's text beside its time and name (a third split, say), the
// text goes under them and keeps the list's width. The service's texts are shown as text only. It reads the feed and never changes it; its own
// clock moves on each second while it is shown, so running times advance. Main thread.

#include "Model/LogFeed.h"
#include "Model/LogTabState.h"

#include "Base/Dates.h"
#include "UI/Scrolling.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>

namespace vexo::conveyor {

struct LogView {
    std::shared_ptr<LogFeed> feed;
    LogTabState state;
    ui::State<base::Date> now{currentDate()};
    ui::State<ui::ScrollPosition> position{ui::ScrollPosition{}};
    // The width the page gives the list; 0 until it tells.
    ui::State<double> width{0.0};

    LogView(std::shared_ptr<LogFeed> feed, LogTabState state) : feed(std::move(feed)), state(std::move(state)) {}

    ui::View body() const;

private:
    static base::Date currentDate();
    ui::View header() const;
    ui::View lines() const;
};

}  // namespace vexo::conveyor
