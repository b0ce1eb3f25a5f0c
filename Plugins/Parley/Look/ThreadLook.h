#pragma once

// The thread look: values derived from the theme's thread tokens, each falling back to the
// general colours and type scale when a style leaves the token unset, and the shimmer over
// running items. Read at every draw; nothing is cached. Main thread.

#include "Kit/Appearance.h"

#include "UI/Color.h"
#include "UI/Font.h"
#include "UI/View.h"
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

}  // namespace vexo::parley
