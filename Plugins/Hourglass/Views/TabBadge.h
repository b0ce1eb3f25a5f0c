#pragma once

// The time left on the timer tab itself, redrawn once a second: nothing without a timer, a yellow
// "done" once it fired. Main thread.

#include "Countdown/Countdown.h"

#include "UI/View.h"

#include <memory>

namespace vexo::hourglass {

struct TabBadge {
    std::shared_ptr<Countdown> countdown;

    ui::View body() const;
};

}  // namespace vexo::hourglass
