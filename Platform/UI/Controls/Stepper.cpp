// The stepper: its label, and two stacked arrow buttons in a rounded box.

#include "UI/Stepper.h"

#include "UI/Accessibility.h"
#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <algorithm>
#include <string>

namespace vexo::ui {

namespace {

// Builds a label beside two small arrow buttons that move an integer through a binding by the
// range's step. Stepper::body creates both buttons here, each with its own action and each
// disabled once the value reaches the bound it moves towards.
View arrow(std::string symbol, std::string label, bool enabled, std::function<void()> action) {
    return Button(std::move(action), Symbol(std::move(symbol))
                                         .font(Font::system(7, FontWeight::bold))
                                         .frame({.width = 13, .height = 10})
                                         .contentShape(Rectangle()))
        .buttonStyle(ButtonStyle::plain())
        .disabled(!enabled)
        .accessibilityLabel(std::move(label));
}

}  // namespace

View Stepper::body() const {
    const std::int64_t current = value.get();
    // Reads the binding at each press instead of reusing the value drawn, so a press starts from
    // the latest one.
    auto moved = [binding = value, range = range](std::int64_t by) {
        // A value outside the range is first brought to the nearest bound: in 0 to 10 with step 1,
        // pressing down at 15 gives 9, not 14.
        const std::int64_t now = std::clamp(binding.get(), range.lower, range.upper);
        binding.set(std::clamp(now + by, range.lower, range.upper));
    };
    View arrows = VStack({.spacing = 0},
                         {arrow("chevron.up", "Increment", current < range.upper, [moved, step = range.step] { moved(step); }),
                          Divider(),
                          arrow("chevron.down", "Decrement", current > range.lower, [moved, step = range.step] { moved(-step); })})
                      .frame({.width = 13})
                      .background(RoundedRectangle(4).fill(Color::system(SystemColor::controlBackground)))
                      .overlay(RoundedRectangle(4).strokeBorder(Color::system(SystemColor::separator), 1))
                      .accessibility({.role = Role::stepper, .value = std::to_string(current)});
    return HStack({.spacing = 6}, {label, std::move(arrows)});
}

}  // namespace vexo::ui
