// The state mark: its symbol and colour per state.

#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Controls.h"
#include "UI/Views.h"

#include <string>

namespace vexo::conveyor {

using namespace ui;

namespace {

// Maps a run state to a theme colour, a symbol name and the finished mark. body() picks a spinner
// for the two states under way and otherwise a symbol tinted by the colour function, then gives
// both the same frame and label.
Color stateMarkColor(RunState state, const AppearanceColors& colors) {
    switch (state.value()) {
    case RunState::queued: return colors.warning;
    case RunState::success: return colors.success;
    case RunState::failure: return colors.error;
    case RunState::running:
    case RunState::canceling:
    case RunState::canceled:
    case RunState::skipped: return colors.secondaryText;
    }
    // The switch has no default; this return covers a value outside the listed cases, as the
    // "clock" in symbol() does.
    return colors.secondaryText;
}

}  // namespace

std::string_view StateMark::symbol(RunState state) {
    switch (state.value()) {
    case RunState::queued: return "clock";
    case RunState::running:
    case RunState::canceling: return "circle.dotted";
    case RunState::success: return "checkmark.circle.fill";
    case RunState::failure: return "xmark.circle.fill";
    case RunState::canceled: return "slash.circle";
    case RunState::skipped: return "arrow.uturn.forward.circle";
    }
    return "clock";
}

View StateMark::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The spinner is scaled by size / 14, so size 14 leaves it as it is and size 11 shrinks it to
    // about 0.79. The frame below is size + 3, 14 points for size 11, whichever of the two is
    // drawn.
    View mark = state == RunState::running || state == RunState::canceling
                    ? ProgressView(ControlSize::mini).scaleEffect(size / 14)
                    : Symbol(std::string(symbol(state)))
                          .font(Font::system(size, FontWeight::semibold))
                          .foreground(stateMarkColor(state, a.colors));
    return std::move(mark)
        .frame({.width = size + 3, .height = size + 3})
        .accessibilityLabel(std::string(state.word()));
}

}  // namespace vexo::conveyor
