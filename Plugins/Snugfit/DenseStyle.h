#pragma once

// The Dense style: small sizes, regions not wrapped as cards and the kit's dense sidebar metrics,
// in the Ayu colours (a near-black background with a warm grey foreground in dark appearances, an
// off-white one with a slate foreground in light ones) and the system accent. Many colours are
// foreground inks that rise with increased contrast, and the stage is translucent unless
// increased contrast is on, so a window wash shows through it. Main thread.

#include "Kit/Appearance.h"

namespace snugfit {

namespace Ayu {
const vexo::ui::Color& darkBG();   // "#0b0e14", made once
const vexo::ui::Color& darkFG();   // "#bfbdb6", made once
const vexo::ui::Color& lightBG();  // "#f8f9fa", made once
const vexo::ui::Color& lightFG();  // "#5c6166", made once
// The window colour for the traits: the dark background 10% toward black, or the light background
// 3% toward the light foreground.
vexo::ui::Color window(const vexo::ColorTraits& traits);
// The foreground of the drawing appearance at `amount` opacity, or `contrast` with increased
// contrast. The same amounts give the same colour, so appearances built twice are equal.
vexo::ui::Color ink(double amount, double contrast);
}  // namespace Ayu

// The whole appearance; each call builds an equal value.
vexo::Appearance denseAppearance();

}  // namespace snugfit
