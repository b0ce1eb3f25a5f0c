#pragma once

// Patches that bring a page drawn from one rendered tree (with element identities, HtmlOptions)
// up to date with the next evaluation of the same view, from the layer's diff: only what changed
// is drawn again. An element that changed is drawn anew with everything inside it (and so is its
// parent when the change alters how the element fills its place); children that came, went or
// moved are inserted, removed or put in order where they are. Main thread.

#include "UI/Html.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexo::ui {

struct HtmlPatch {
    // Ops address elements by key (htmlIdentityKey): the node with id "v" + key is the element,
    // the one with "c" + key (else the element's own node) holds its children.
    struct Op {
        enum class Kind : std::uint8_t {
            remove,   // takes the element's node out
            replace,  // puts `html` in place of the element's node
            insert,   // puts `html` into the element's children, before the node of `before` (empty: last)
            order,    // arranges the element's children in the order of `keys`
            style,    // sets the style of the node holding the element's children to `html`
            path,     // puts `html` in place of the path numbered `before` (from 0) of the element's drawing,
                      // adds it when that number is one past the last, removes that path when `html` is empty
            scroll,   // scrolls the element, a scroll view, to the offset `keys` (x, y), or to the end of
                      // its content as the page has it when `before` is "end"
        };
        Kind kind = Kind::replace;
        std::string target;
        std::string before;
        std::string html;
        std::vector<std::string> keys;
    };

    // The root is another element: the tree must be drawn whole.
    bool whole = false;
    // Removals first, then replacements, insertions, orders, styles and paths, so an element that
    // moved from one parent to another never has two nodes at once. A transformed layer whose
    // transform alone changed gets a style op rather than being drawn anew; a drawing whose paths
    // alone changed gets an op per changed path (removed ones last to first, then added ones); a
    // scroll view the view moved gets a scroll op, last.
    std::vector<Op> ops;
};

// The key of an element under the prefix of HtmlOptions::identities.
std::string htmlIdentityKey(std::string_view prefix, std::uint64_t identity);

// `changes` is diff(before, after); `options.identities` must be set.
HtmlPatch htmlPatch(const RenderedTree& before, const RenderedTree& after, std::span<const Change> changes,
                    const ColorTraits& traits, const HtmlOptions& options);

}  // namespace vexo::ui
