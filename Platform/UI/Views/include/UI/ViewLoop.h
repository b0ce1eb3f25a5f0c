#pragma once

// The main loop that views schedule on (redraw schedules, tasks bound to a view) and the work an
// evaluation leaves for after it. The host binds its loop for the life of the process, a test its
// own for the length of the test. Main thread.

#include "UI/Export.h"

#include <functional>
#include <vector>

namespace vexo::rt {
class MainLoop;
}

namespace vexo::ui {

// The bound loop; null when none is.
VEXO_UI_EXPORT rt::MainLoop* viewLoop();

// Binds a loop for its own lifetime and restores the previous binding afterwards.
class VEXO_UI_EXPORT ViewLoopBinding {
public:
    explicit ViewLoopBinding(rt::MainLoop& loop);
    ~ViewLoopBinding();
    ViewLoopBinding(const ViewLoopBinding&) = delete;
    ViewLoopBinding& operator=(const ViewLoopBinding&) = delete;

private:
    rt::MainLoop* previous_;
};

namespace detail {

// Runs `action` once the evaluation under way is in place (after its hosting view's update), or at
// once outside evaluations. Bodies use it for effects that must not run while a tree is built.
VEXO_UI_EXPORT void afterUpdate(std::function<void()> action);

// Collects what afterUpdate is given while it lives.
class AfterUpdateScope {
public:
    explicit AfterUpdateScope(std::vector<std::function<void()>>& actions);
    ~AfterUpdateScope();
    AfterUpdateScope(const AfterUpdateScope&) = delete;
    AfterUpdateScope& operator=(const AfterUpdateScope&) = delete;

private:
    std::vector<std::function<void()>>* previous_;
};

}  // namespace detail

}  // namespace vexo::ui
