// The island button's capsule.

#include "Views/IslandButton.h"

#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::hourglass {

using namespace ui;

// Wraps the button's label in a capsule filled with the label color at an opacity that follows the
// look and the press: pressing fades a primary button from 0.92 to 0.7 but strengthens the other
// from 0.15 to 0.25.
View IslandButton::makeBody(const ButtonStyleConfiguration& configuration) const {
    bool pressed = configuration.isPressed;
    double fill = primary ? (pressed ? 0.7 : 0.92) : (pressed ? 0.25 : 0.15);
    return View(configuration.label)
        .font(Font::system(11, FontWeight::medium))
        .foreground(Color::system(primary ? SystemColor::windowBackground : SystemColor::label))
        .padding(Edges::horizontal, 9)
        .frame({.height = 20})
        .background(Capsule().fill(Color::system(SystemColor::label).opacity(fill)))
        .contentShape(Capsule());
}

}  // namespace vexo::hourglass
