#pragma once

// What assistive technologies are told about a view: its role, label, value and traits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::ui {

enum class Role : std::uint8_t {
    none,
    button,
    staticText,
    image,
    textField,
    link,
    group,
    list,
    row,
    tab,
    scrollArea,
    menu,
    menuItem,
    separator,
    checkBox,
    switchToggle,
    progressIndicator,
    sheet,
    radioGroup,
    radioButton,
    stepper,
    slider,
};
std::string_view toString(Role role);

struct AccessibilityOptions {
    std::optional<std::string> label;
    std::optional<Role> role;
    bool selected = false;
    bool header = false;
    std::optional<std::string> value;
    std::optional<std::string> hint;
    // For toggles and menu items with a check mark: whether it is on.
    std::optional<bool> checked;
    friend bool operator==(const AccessibilityOptions&, const AccessibilityOptions&) = default;
};

}  // namespace vexo::ui
