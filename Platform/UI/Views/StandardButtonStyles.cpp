// The link, bordered and bordered prominent button styles.

#include "UI/StandardButtonStyles.h"

#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::ui {

namespace {

// The styles here hold no data: what a button looks like follows from the label and the pressed
// flag in the configuration. A link dims as a whole to 0.6 while pressed.
struct LinkStyle {
    View makeBody(const ButtonStyleConfiguration& configuration) const {
        return configuration.label.foreground(Color::system(SystemColor::link))
            .opacity(configuration.isPressed ? 0.6 : 1);
    }
};

// Pressing changes the strength of the fill, from 0.07 to 0.16 of the label colour, while the text
// and the border stay as they are. The border is an overlay, so it is drawn over the fill.
struct BorderedStyle {
    View makeBody(const ButtonStyleConfiguration& configuration) const {
        const Color fill = Color::system(SystemColor::label).opacity(configuration.isPressed ? 0.16 : 0.07);
        return configuration.label.padding(EdgeInsets{3, 9, 3, 9})
            .background(RoundedRectangle(5).fill(fill))
            .overlay(RoundedRectangle(5).strokeBorder(Color::system(SystemColor::separator), 1));
    }
};

// The opacity comes last and so fades the text and the accent fill together, unlike the bordered
// style.
struct BorderedProminentStyle {
    View makeBody(const ButtonStyleConfiguration& configuration) const {
        return configuration.label.foreground(Color::system(SystemColor::white))
            .padding(EdgeInsets{3, 9, 3, 9})
            .background(RoundedRectangle(5).fill(Color::system(SystemColor::controlAccent)))
            .opacity(configuration.isPressed ? 0.8 : 1);
    }
};

}  // namespace

// The style is built on the first call and the same object is returned from then on, so callers
// may keep the reference. The two functions below work the same way.
const ButtonStyle& linkButtonStyle() {
    static const ButtonStyle style{LinkStyle{}};
    return style;
}

const ButtonStyle& borderedButtonStyle() {
    static const ButtonStyle style{BorderedStyle{}};
    return style;
}

const ButtonStyle& borderedProminentButtonStyle() {
    static const ButtonStyle style{BorderedProminentStyle{}};
    return style;
}

}  // namespace vexo::ui
