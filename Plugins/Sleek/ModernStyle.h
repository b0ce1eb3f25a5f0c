#pragma once

// The Modern style: warm off-white surfaces in light appearances and warm near-black ones in dark
// ones, an olive-green accent, regions wrapped as rounded cards, a serif display title, a chrome
// dither and layered shadows on controls. Every value is fixed; dynamic colours follow the drawing
// appearance and the increased-contrast setting when drawn. Main thread.

#include "Kit/Appearance.h"

namespace sleek {

// The style's base colours.
namespace Tone {
const vexo::ui::Color& lightText();  // "#1c1b17", made once
const vexo::ui::Color& darkText();   // "#ecebe5", made once
vexo::ui::Color text();
vexo::ui::Color surface();
vexo::ui::Color primary();
vexo::ui::Color accent();
vexo::ui::Color accentText();
vexo::ui::Color dynamic(const char* light, const char* dark);
// The text colour of the drawing appearance at `amount` opacity, or at min(2.5 × amount, 1) with
// increased contrast. The same amount gives the same colour, so appearances built twice are equal.
vexo::ui::Color ink(double amount);
}  // namespace Tone

// The whole appearance; each call builds an equal value.
vexo::Appearance modernAppearance();

}  // namespace sleek
