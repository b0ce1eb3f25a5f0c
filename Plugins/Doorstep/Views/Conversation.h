#pragma once

// The pieces the welcome page tells its conversation with: the application's mark, a line the
// application says, the user's answer as a bubble on the trailing side, option chips and the chip
// button, and the wrapping row the chips are laid out in. Main thread.

#include "Views/FlowRow.h"

#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace vexo::doorstep {

// The drawn mark: this system has no bundle information dictionary to name an icon.
struct VEXOGlyph {
    ui::View body() const;
};

struct Said {
    std::string text;
    ui::View body() const;
};

struct Answer {
    std::string text;
    ui::View body() const;
};

struct ChipButton {
    std::string title;
    bool primary = false;
    std::function<void()> action;
    ui::State<bool> hovering{false};
    ui::View body() const;
};

ui::View Chips(const std::vector<std::string>& options, std::function<void(const std::string&)> pick);

// How an answer, or the about card, comes in and goes: fading while moving from the bottom edge.
ui::Transition answerTransition();

}  // namespace vexo::doorstep
