#pragma once

// What the HTML renderer decides from an element's surroundings, for code that redraws one
// element in place: the axis its parent lays it out along, and whether it grows to fill what it
// is offered (its parent's style depends on that).

#include "UI/RenderedTree.h"

#include <optional>
#include <string>

namespace vexo::ui {

struct HtmlFlexibility {
    bool wide = false;
    bool tall = false;
    friend bool operator==(const HtmlFlexibility&, const HtmlFlexibility&) = default;
};

std::optional<Axis> htmlChildAxis(const Element& parent);
HtmlFlexibility htmlFlexibility(const Element& element);
// The style of a transformed layer's inner node, which holds its children.
std::string htmlTransformStyle(const TransformContent& transform);

}  // namespace vexo::ui
