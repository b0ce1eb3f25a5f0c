// The platform's named system colours with their well-known light, dark and increased-contrast
// values (the default blue accent), written as 0-255 components and an opacity.

#include "SystemColors.h"

#include <array>
#include <cassert>

namespace vexo::ui::detail {

namespace {

// Holds the system colours as one constant table and hands out views into it. This helper scales
// 0-255 components to the 0-1 range of RGBA and passes the opacity through as given: c(255, 149,
// 0) becomes about (1, 0.584, 0) at opacity 1. Rows stand in the order of SystemColor's
// enumerators, so systemColorValues finds a colour by index without a search, and allSystemColors
// exposes the same rows for walking through. Picking the column for an appearance is left to the
// caller.
constexpr RGBA c(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// Each row: light, dark, light with increased contrast, dark with increased contrast.
constexpr std::array<SystemColorValues, 27> table{{
    {SystemColor::clear, "clearColor", c(0, 0, 0, 0), c(0, 0, 0, 0), c(0, 0, 0, 0), c(0, 0, 0, 0)},
    {SystemColor::black, "blackColor", c(0, 0, 0), c(0, 0, 0), c(0, 0, 0), c(0, 0, 0)},
    {SystemColor::white, "whiteColor", c(255, 255, 255), c(255, 255, 255), c(255, 255, 255), c(255, 255, 255)},
    {SystemColor::label, "labelColor", c(0, 0, 0, 0.85), c(255, 255, 255, 0.85), c(0, 0, 0, 1),
     c(255, 255, 255, 1)},
    {SystemColor::secondaryLabel, "secondaryLabelColor", c(0, 0, 0, 0.5), c(255, 255, 255, 0.55),
     c(0, 0, 0, 0.7), c(255, 255, 255, 0.75)},
    {SystemColor::tertiaryLabel, "tertiaryLabelColor", c(0, 0, 0, 0.26), c(255, 255, 255, 0.25),
     c(0, 0, 0, 0.5), c(255, 255, 255, 0.5)},
    {SystemColor::quaternaryLabel, "quaternaryLabelColor", c(0, 0, 0, 0.1), c(255, 255, 255, 0.1),
     c(0, 0, 0, 0.3), c(255, 255, 255, 0.3)},
    {SystemColor::text, "textColor", c(0, 0, 0), c(255, 255, 255), c(0, 0, 0), c(255, 255, 255)},
    {SystemColor::separator, "separatorColor", c(0, 0, 0, 0.1), c(255, 255, 255, 0.1), c(0, 0, 0, 0.3),
     c(255, 255, 255, 0.3)},
    {SystemColor::windowBackground, "windowBackgroundColor", c(236, 236, 236), c(50, 50, 50), c(236, 236, 236),
     c(50, 50, 50)},
    {SystemColor::textBackground, "textBackgroundColor", c(255, 255, 255), c(30, 30, 30), c(255, 255, 255),
     c(0, 0, 0)},
    {SystemColor::controlBackground, "controlBackgroundColor", c(255, 255, 255), c(30, 30, 30),
     c(255, 255, 255), c(0, 0, 0)},
    {SystemColor::controlAccent, "controlAccentColor", c(0, 122, 255), c(10, 132, 255), c(0, 64, 221),
     c(64, 156, 255)},
    {SystemColor::link, "linkColor", c(0, 104, 218), c(65, 156, 255), c(0, 64, 221), c(64, 156, 255)},
    {SystemColor::systemRed, "systemRedColor", c(255, 59, 48), c(255, 69, 58), c(215, 0, 21), c(255, 105, 97)},
    {SystemColor::systemOrange, "systemOrangeColor", c(255, 149, 0), c(255, 159, 10), c(201, 52, 0),
     c(255, 179, 64)},
    {SystemColor::systemYellow, "systemYellowColor", c(255, 204, 0), c(255, 214, 10), c(178, 80, 0),
     c(255, 212, 38)},
    {SystemColor::systemGreen, "systemGreenColor", c(40, 205, 65), c(50, 215, 75), c(0, 125, 27),
     c(49, 222, 75)},
    {SystemColor::systemMint, "systemMintColor", c(0, 199, 190), c(102, 212, 207), c(12, 129, 123),
     c(102, 212, 207)},
    {SystemColor::systemTeal, "systemTealColor", c(89, 173, 196), c(106, 196, 220), c(0, 130, 153),
     c(93, 230, 255)},
    {SystemColor::systemCyan, "systemCyanColor", c(85, 190, 240), c(90, 200, 245), c(0, 113, 164),
     c(112, 215, 255)},
    {SystemColor::systemBlue, "systemBlueColor", c(0, 122, 255), c(10, 132, 255), c(0, 64, 221),
     c(64, 156, 255)},
    {SystemColor::systemIndigo, "systemIndigoColor", c(88, 86, 214), c(94, 92, 230), c(54, 52, 163),
     c(125, 122, 255)},
    {SystemColor::systemPurple, "systemPurpleColor", c(175, 82, 222), c(191, 90, 242), c(137, 68, 171),
     c(218, 143, 255)},
    {SystemColor::systemPink, "systemPinkColor", c(255, 45, 85), c(255, 55, 95), c(211, 15, 69),
     c(255, 100, 130)},
    {SystemColor::systemBrown, "systemBrownColor", c(162, 132, 94), c(172, 142, 104), c(127, 101, 69),
     c(181, 148, 105)},
    {SystemColor::systemGray, "systemGrayColor", c(142, 142, 147), c(152, 152, 157), c(108, 108, 112),
     c(174, 174, 178)},
}};

}  // namespace

// The returned reference points into the constant table, so it stays valid for the whole run.
const SystemColorValues& systemColorValues(SystemColor name) {
    // The enumerator's value is the row number: clear is 0, systemRed is 14, systemGray is 26. A
    // colour inserted in the middle of the enum therefore needs its row at the same place in the
    // table.
    const auto& row = table[static_cast<std::size_t>(name)];
    // Catches swapped rows when one of them is looked up, and also a missing row: the array's
    // unfilled last row would have name 0, which is clear. Compiled out when NDEBUG is defined.
    assert(row.name == name && "system colour table out of order");
    return row;
}

std::span<const SystemColorValues> allSystemColors() {
    // Ties the row count to the enum at compile time: systemGray is 26, so 27 rows are needed.
    // This counts on systemGray being the last enumerator; a colour added after it has to be named
    // here instead.
    static_assert(table.size() == static_cast<std::size_t>(SystemColor::systemGray) + 1);
    // The array converts to a span over its own storage, so no rows are copied.
    return table;
}

}  // namespace vexo::ui::detail
