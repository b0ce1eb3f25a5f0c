// Native text views.

#include "UI/TextView.h"

#include "UI/Html.h"

namespace vexo::ui {

// Starts the selection background as the system accent colour at 0.3 alpha, and draws its string,
// escaped, inside a div.
TextView::TextView() {
    selectedTextAttributes.backgroundColor = Color::system(SystemColor::controlAccent).withAlpha(0.3);
}

TextView::~TextView() = default;

std::string TextView::html(const ColorTraits&) const {
    return "<div class=\"vx-native vx-textview\">" + escapeHTML(string) + "</div>";
}

}  // namespace vexo::ui
