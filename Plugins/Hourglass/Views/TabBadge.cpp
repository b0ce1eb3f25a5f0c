// The timer tab's badge text.

#include "Views/TabBadge.h"

#include "UI/Periodic.h"
#include "UI/Views.h"

#include <chrono>

namespace vexo::hourglass {

using namespace ui;
using namespace std::chrono_literals;

// Rebuilds the badge from the date each tick hands in. The closure holds its own shared pointer to
// the countdown, so it does not depend on this view value, and it checks for a state before it
// formats a time.
View TabBadge::body() const {
    return Periodic(countdown->redrawsFrom(viewNow()), 1s, [countdown = countdown](base::Date date) {
        if (!countdown->state()) return View();
        bool fired = countdown->fired();
        return Text(fired ? "done" : Countdown::format(countdown->remaining(date)))
            .font(Font::system(10, FontWeight::medium))
            .monospacedDigit()
            .foreground(Color::system(fired ? SystemColor::systemYellow : SystemColor::secondaryLabel))
            .fixedSize();
    });
}

}  // namespace vexo::hourglass
