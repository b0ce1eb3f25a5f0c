// Colour texts and note fills.

#include "Views/Colors.h"

#include <array>
#include <utility>

namespace chambers {

// Turns colour texts and note colour names into colours. noteFill() maps a name to a hexadecimal
// text and passes it through hexColor(), so both share one parser.
vexo::ui::Color hexColor(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    while (!text.empty() && text.back() == '#') text.remove_suffix(1);
    std::optional<std::uint32_t> value;
    if (!text.empty()) value = vexo::ui::Color::parseHex(text);
    std::uint32_t rgb = value.value_or(0x888888);
    // Each byte is scaled to the range 0 to 1: "ffc078" splits into 255, 192 and 120, giving about
    // 1.0, 0.75 and 0.47.
    return vexo::ui::Color::rgb(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

vexo::ui::Color noteFill(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> fills{{
        {"orange", "ffc078"},
        {"green", "b2f2bb"},
        {"blue", "a5d8ff"},
        {"light-blue", "a5d8ff"},
        {"violet", "d0bfff"},
        {"light-violet", "d0bfff"},
        {"red", "ffc9c9"},
        {"light-red", "ffc9c9"},
        {"black", "dee2e6"},
        {"grey", "dee2e6"},
    }};
    // Names must match exactly, case included, so "Blue" gets the default fill.
    for (const auto& [known, fill] : fills)
        if (known == name) return hexColor(fill);
    return hexColor("ffec99");
}

}  // namespace chambers
