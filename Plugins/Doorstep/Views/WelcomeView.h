#pragma once

// The whole welcome page: a drag strip, the conversation so far with the controls of the current
// step in a scroll view that keeps its newest line in sight, and a footer with the step indicator
// and "Skip"/"Done". It keeps no state of its own besides the scroll position; it reads the model
// and calls its actions. Main thread.

#include "Model/WelcomeModel.h"

#include "UI/Scrolling.h"
#include "UI/View.h"

#include <memory>

namespace vexo::doorstep {

struct WelcomeView {
    // Delays of the scrolls that follow a step or answer change, and a change of the check.
    static constexpr double stepScrollDelay = 0.25;
    static constexpr double checkScrollDelay = 0.1;

    std::shared_ptr<WelcomeModel> model;
    ui::State<ui::ScrollPosition> position;
    ui::View body() const;

private:
    ui::View column() const;
    ui::View intro() const;
    ui::View work() const;
    ui::View projects() const;
    ui::View check() const;
    ui::View grants() const;
    ui::View start() const;
    ui::View footer() const;
    void scrollToEnd(double delay) const;
};

}  // namespace vexo::doorstep
