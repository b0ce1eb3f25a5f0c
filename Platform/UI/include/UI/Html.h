#pragma once

// Rendered trees as HTML and CSS: stacks as flex boxes, frames and padding as boxes, fonts,
// colours (resolved for the given traits), corner radii, shadows, opacity and transforms as
// CSS, materials as backdrop filters, symbols as inline SVG. Every text is escaped. Elements that
// take events carry `data-vx` with their identity in hexadecimal and `data-on` with the events.

#include "UI/Color.h"
#include "UI/RenderedTree.h"

#include <string>
#include <string_view>

namespace vexo::ui {

// The tree as an HTML fragment.
std::string html(const RenderedTree& tree, const ColorTraits& traits);
// The style sheet the fragments rely on.
std::string_view htmlStyleSheet();
// Text with &, <, >, " and ' escaped.
std::string escapeHTML(std::string_view text);
// A complete page around `body`, titled `title` (escaped).
std::string htmlPage(std::string_view title, std::string_view body);

}  // namespace vexo::ui
