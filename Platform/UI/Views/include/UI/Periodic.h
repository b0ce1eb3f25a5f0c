#pragma once

// A view redrawn on a periodic schedule: `content` is built with the date of the schedule's latest
// entry (`start`, `start` + `interval`, ...), and again at each later entry while the view is in a
// tree. The schedule runs on the view loop (ViewLoop.h) and reads its clock; it stops when the view
// leaves the tree. Before `start`, the content gets the current date. A later evaluation may pass
// another start (views often pass the moment they are built): the entries move to it, but the view
// is never redrawn sooner than one `interval` after its last redraw, and an interval of zero or
// less never redraws it. Main thread.

#include "UI/View.h"

#include "Base/Dates.h"

#include <chrono>
#include <functional>

namespace vexo::ui {

View Periodic(base::Date start, std::chrono::nanoseconds interval, std::function<View(base::Date)> content);

// The current date on the view loop's clock (the system's when no loop is bound).
base::Date viewNow();

}  // namespace vexo::ui
