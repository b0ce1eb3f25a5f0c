#pragma once

// The timer's toolbar widget, in one of three looks that follow the model: a small timer icon
// without a timer, a pill with a ring and the time left while it runs or is paused, and a wider
// island with "+5 min" and "Dismiss" once it has fired. The icon and the pill open a menu below
// the widget. It keeps no timer state of its own. Main thread.

#include "Countdown/Countdown.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>

namespace vexo::hourglass {

struct CountdownWidget {
    std::shared_ptr<Countdown> countdown;
    ui::State<bool> hover{false};

    ui::View body() const;

private:
    ui::View idle() const;
    ui::View pill() const;
    ui::View island(const CountdownSaved& state) const;
};

}  // namespace vexo::hourglass
