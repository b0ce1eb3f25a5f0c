#pragma once

// Rendered trees as HTML and CSS: stacks as flex boxes, frames and padding as boxes, fonts,
// colours (resolved for the given traits), corner radii, shadows, opacity and transforms as
// CSS, materials as backdrop filters, symbols as inline SVG. Every text is escaped. Elements that
// take events carry `data-vx` with their identity in hexadecimal and `data-on` with the events.

#include "UI/Color.h"
#include "UI/Font.h"
#include "UI/Forward.h"
#include "UI/RenderedTree.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::ui {

struct HtmlOptions {
    // When set, the outermost node of every element carries the id htmlElementID(prefix, identity),
    // and a node that holds an element's children but is not its outermost carries
    // htmlContainerID(prefix, identity), so a page can find what a patch addresses.
    std::optional<std::string> identities;
    // Draws the native views of the tree; absent: each view's own html().
    std::function<std::string(NativeView&)> native;
};

// The tree as an HTML fragment.
std::string html(const RenderedTree& tree, const ColorTraits& traits);
std::string html(const RenderedTree& tree, const ColorTraits& traits, const HtmlOptions& options);
// One element with everything inside it, drawn as it is drawn in its place in the tree.
std::string htmlElement(const Element& element, const ColorTraits& traits, const HtmlOptions& options);
std::string htmlElementID(std::string_view prefix, std::uint64_t identity);
std::string htmlContainerID(std::string_view prefix, std::uint64_t identity);
// The style sheet the fragments rely on.
std::string_view htmlStyleSheet();
// A number as CSS and SVG read it: rounded to `decimals` places, trailing zeros and a bare point
// trimmed, never in exponent form, and "0" for what rounds to zero either side. Far coordinates
// keep their place: 12345.678 is "12345.68".
std::string cssNumber(double value, int decimals = 2);
// The families of a font as a CSS font-family value, its own family first.
std::string cssFontFamily(const Font& font);
// A resolved colour as CSS ("rgba(r,g,b,a)").
std::string cssColor(const RGBA& rgba);
// A linear gradient as a CSS background image, its colours resolved for `traits`
// ("linear-gradient(to bottom,rgba(...) 0%,rgba(...) 100%)").
std::string cssLinearGradient(const LinearGradient& gradient, const ColorTraits& traits);
// Text with &, <, >, " and ' escaped.
std::string escapeHTML(std::string_view text);
// A complete page around `body`, titled `title` (escaped).
std::string htmlPage(std::string_view title, std::string_view body);

}  // namespace vexo::ui
