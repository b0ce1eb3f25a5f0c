// The loop views schedule on and the work left for after an evaluation.

#include "UI/ViewLoop.h"

namespace vexo::ui {

namespace {

rt::MainLoop* boundLoop = nullptr;
thread_local std::vector<std::function<void()>>* collecting = nullptr;

}  // namespace

rt::MainLoop* viewLoop() { return boundLoop; }

ViewLoopBinding::ViewLoopBinding(rt::MainLoop& loop) : previous_(boundLoop) { boundLoop = &loop; }

ViewLoopBinding::~ViewLoopBinding() { boundLoop = previous_; }

namespace detail {

void afterUpdate(std::function<void()> action) {
    if (collecting) collecting->push_back(std::move(action));
    else if (action) action();
}

AfterUpdateScope::AfterUpdateScope(std::vector<std::function<void()>>& actions) : previous_(collecting) {
    collecting = &actions;
}

AfterUpdateScope::~AfterUpdateScope() { collecting = previous_; }

}  // namespace detail

}  // namespace vexo::ui
