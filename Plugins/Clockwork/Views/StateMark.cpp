// Run state marks.

#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Controls.h"
#include "UI/Views.h"

namespace vexo::clockwork {

using namespace ui;

// A state outside the enum leaves `mark` an empty view.
View StateMark::body() const {
    const AppearancePalette& palette = env()[vexoAppearance].palette;
    View mark;
    switch (state) {
    case Run::State::running: mark = ProgressView(ControlSize::mini); break;
    case Run::State::waiting: mark = Symbol("hand.raised.fill").foreground(palette.yellow); break;
    case Run::State::done: mark = Symbol("checkmark.circle.fill").foreground(palette.green); break;
    case Run::State::failed: mark = Symbol("xmark.circle.fill").foreground(palette.red); break;
    }
    // Every mark takes the same width, so the text beside it stays aligned when the state changes;
    // the step card's 44 point inset counts on these 14 points.
    return std::move(mark).frame({.width = 14});
}

}  // namespace vexo::clockwork
