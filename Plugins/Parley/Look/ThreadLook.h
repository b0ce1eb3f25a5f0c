#pragma once

// The thread look: values derived from the theme's thread tokens, each falling back to the
// general colours and type scale when a style leaves the token unset, and the three effects: the
// shimmer over running items, the entrance of newly streamed text and the raised send button.
// Read at every draw; nothing is cached. Main thread.

#include "Kit/Appearance.h"

#include "UI/ButtonStyle.h"
#include "UI/Color.h"
#include "UI/Font.h"
#include "UI/View.h"
#include "UI/State.h"
#include "UI/ViewNode.h"

#include <string_view>
#include <vector>

namespace vexo::parley {

struct ThreadLook {
    // Message, thinking and reply text; the system font one point above the body size.
    static ui::Font threadBody(const Appearance& appearance);
    static ui::Color bubbleFill(const Appearance& appearance);
    static ui::Color codeFill(const Appearance& appearance);
    static ui::Color codeBorder(const Appearance& appearance);
    static ui::Font codeFont(const Appearance& appearance);
    static ui::Font toolOutputFont(const Appearance& appearance);
    static ui::Color composerFill(const Appearance& appearance);
    // Inline markdown as styled runs; code runs take the theme's inline code fill when it is set.
    static std::vector<ui::TextRun> inlineText(const Appearance& appearance, std::string_view text);
};

// The view with a band of the theme's text colour swept over what it draws, while `active` and
// reduce motion is off.
struct Shimmer {
    ui::View content;
    bool active = false;
    ui::View body() const;
};

inline ui::View shimmer(ui::View content, bool active) { return Shimmer{std::move(content), active}; }

// Newly shown text fades in while its blur clears, once for the life of the view, while `active`
// and reduce motion is off; otherwise the content as it is.
struct StreamIn {
    ui::View content;
    bool active = false;
    ui::State<bool> shown{false};
    ui::View body() const;
};

// The send button's style: with `raised`, the label brightens under the pointer and sinks a point
// while pressed.
struct RaisedPress {
    bool raised = false;
    ui::View makeBody(const ui::ButtonStyleConfiguration& configuration) const;

    struct Body {
        ui::ButtonStyleConfiguration configuration;
        bool raised = false;
        ui::State<bool> hover{false};
        ui::View body() const;
    };
};

}  // namespace vexo::parley
