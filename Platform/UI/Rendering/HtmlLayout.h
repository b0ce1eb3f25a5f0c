#pragma once

// What the HTML renderer decides from an element's surroundings, for code that redraws one
// element in place: the axis its parent lays it out along, and whether it grows to fill what it
// is offered (its parent's style depends on that).

#include "UI/Drawing.h"
#include "UI/RenderedTree.h"

#include <optional>
#include <string>

namespace vexo::ui {

struct HtmlFlexibility {
    bool wide = false;
    bool tall = false;
    // Wide up to a finite maximum width: it takes the width offered up to that and is placed by its
    // parent's alignment rather than stretched from the leading edge.
    bool capped = false;
    double cap = 0;
    // Tall up to a finite maximum height: it takes the height offered up to that. It makes no stack
    // around it tall, which would take room from its siblings beyond the maximum.
    bool heightCapped = false;
    double heightCap = 0;
    friend bool operator==(const HtmlFlexibility&, const HtmlFlexibility&) = default;
};

std::optional<Axis> htmlChildAxis(const Element& parent);
HtmlFlexibility htmlFlexibility(const Element& element);
// One path of a drawing's surface.
std::string htmlPath(const DrawCommand& command, const ColorTraits& traits);
// The style of a transformed layer's inner node, which holds its children.
std::string htmlTransformStyle(const TransformContent& transform);

}  // namespace vexo::ui
