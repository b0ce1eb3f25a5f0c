// Accessibility role names.

#include "UI/Accessibility.h"

#include <array>

namespace vexo::ui {

// The role's numeric value is the index, so the names must follow the enumerators' order and a new
// role needs its name here; value 6 gives "group".
std::string_view toString(Role role) {
    static constexpr std::array<std::string_view, 22> names{
        "none", "button", "staticText", "image", "textField", "link",     "group",
        "list", "row",    "tab",        "scrollArea", "menu", "menuItem", "separator",
        "checkBox", "switchToggle", "progressIndicator", "sheet", "radioGroup", "radioButton", "stepper", "slider"};
    return names[static_cast<std::size_t>(role)];
}

}  // namespace vexo::ui
