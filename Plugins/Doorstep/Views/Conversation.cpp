// The conversation pieces: mark, said lines, answer bubbles, chips and the row that wraps them.

#include "Views/Conversation.h"

#include "Views/Palette.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Gradient.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::doorstep {

using namespace ui;

// Draws the pieces of the conversation from values passed in; none of them knows the model. Said
// and Answer show the two sides of the talk, and Chips turns a list of options into ChipButtons
// laid out by FlowRow, each handing its own text back to `pick`. Answers share answerTransition()
// with the about field, so both arrive the same way.
View VEXOGlyph::body() const {
    const LinearGradient ramp{Gradient::colors({Color::white(0.22), Color::white(0.05)}), UnitPoint::top(),
                              UnitPoint::bottom()};
    return ZStack({RoundedRectangle(13).fill(ramp),
                   Symbol("sparkle").font(Font::system(24, FontWeight::medium)).foreground(Color::white(1))})
        .frame({.width = 52, .height = 52})
        .shadow(Color::black().withAlpha(0.15), 4, 0, 2)
        .accessibilityHidden();
}

// No line limit together with a fixed vertical size lets a long line wrap in full instead of being
// squeezed or cut.
View Said::body() const {
    return StyledText({TextRun{.text = text}}, 3)
        .font(Font::system(15))
        .lineLimit(std::nullopt)
        .textSelection(true)
        .fixedSize(false, true)
        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()});
}

// The leading spacer pushes the bubble to the trailing side and, with a minimum of 80, keeps a
// long answer from spanning the row.
View Answer::body() const {
    return HStack({.spacing = 0},
                  {Spacer(80), Text(text)
                                   .font(Font::system(15))
                                   .lineLimit(std::nullopt)
                                   .padding(Edges::horizontal, 14)
                                   .padding(Edges::vertical, 9)
                                   .background(RoundedRectangle(18).fill(labelAt(0.06)))})
        .transition(answerTransition());
}

View ChipButton::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const bool enabled = env().isEnabled;
    const bool hovered = hovering.get();
    // Disabled is tested before hover, so a disabled primary chip stays at 0.35 under the pointer;
    // an enabled one goes from 1 to 0.85. Other chips show hover by a faint fill inside their
    // border.
    View background = primary ? Capsule().fill(theme.colors.primaryFill).opacity(!enabled ? 0.35 : hovered ? 0.85 : 1)
                              : ZStack({Capsule().fill(labelAt(hovered ? 0.05 : 0)), Capsule().strokeBorder(labelAt(0.14), 1)});
    View chip = Text(title)
                    .font(Font::system(13, FontWeight::medium))
                    .foreground(primary ? theme.colors.onPrimary : Color::system(SystemColor::label))
                    .lineLimit(1)
                    .padding(Edges::horizontal, 14)
                    .frame({.height = 32})
                    .background(std::move(background))
                    .contentShape(Capsule());
    return Button(action, std::move(chip)).buttonStyle(ButtonStyle::plain()).onHover([hovering = hovering](bool in) {
        hovering.set(in);
    });
}

// The option's text is label, identity and result at once, so the options must differ from each
// other. Each action copies `pick`, because the parameter is gone by the time a chip is clicked.
View Chips(const std::vector<std::string>& options, std::function<void(const std::string&)> pick) {
    return FlowRow(forEach(options, [&](const std::string& option) {
        return View(ChipButton{.title = option, .action = [pick, option] { pick(option); }}).id(option);
    }));
}

Transition answerTransition() {
    return Transition::opacity().combined(Transition::offset(0, 24));
}

}  // namespace vexo::doorstep
