#pragma once

// Ideal sizes of rendered elements, the sizes they take when nothing constrains them: fixed
// frames, padding, stacks of their children with spacing, text measured with an average glyph
// advance. An estimate for hosts that ask a view for its own size; browsers lay out the HTML
// exactly.

#include "UI/Font.h"
#include "UI/Geometry.h"
#include "UI/RenderedTree.h"

#include <vector>

namespace vexo::ui {

Size idealSize(const Element& element);
// What the element offers its content when it is offered `outer`: the frames and padding of its
// modifiers applied from the outermost in (infinite stays infinite where nothing bounds it).
Size offeredInside(const Element& element, Size outer);
// Where the element's top-leading corner lies in `ancestor`'s frame, laid out at ideal sizes: the
// padding around each level's content, the siblings before it in stacks, the rows and columns before
// it in grids.
Point originIn(const Element& element, const Element& ancestor);
// A custom layout container's size and its children's top-leading corners, worked out by its
// layout from the proposal (what it is offered) and the children's ideal sizes (CustomLayout.h).
struct CustomPlacement {
    Size size;
    std::vector<Point> origins;
    friend bool operator==(const CustomPlacement&, const CustomPlacement&) = default;
};
CustomPlacement customPlacement(const Element& container);
// The width counted for one character of text in the font.
double characterWidth(const Font& font);

}  // namespace vexo::ui
