#pragma once

// Ideal sizes of rendered elements, the sizes they take when nothing constrains them: fixed
// frames, padding, stacks of their children with spacing, text measured with an average glyph
// advance. An estimate for hosts that ask a view for its own size; browsers lay out the HTML
// exactly.

#include "UI/Font.h"
#include "UI/Geometry.h"
#include "UI/RenderedTree.h"

namespace vexo::ui {

Size idealSize(const Element& element);
// The width counted for one character of text in the font.
double characterWidth(const Font& font);

}  // namespace vexo::ui
