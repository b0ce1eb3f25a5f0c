// Toggles: a checkbox (a rounded box with a check mark) or a switch (a capsule with a knob), the
// label beside it, the whole a button that flips the value.

#include "UI/Controls.h"

#include "UI/Accessibility.h"
#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::ui {

const EnvironmentKey<ToggleStyle> toggleStyleKey{"vexo.ui.toggleStyle", [] { return ToggleStyle::checkbox; }};

namespace {

View checkboxMark(bool on) {
    Color fill = on ? Color::system(SystemColor::controlAccent) : Color::system(SystemColor::controlBackground);
    return ZStack({RoundedRectangle(3).fill(fill),
                   RoundedRectangle(3).strokeBorder(Color::system(SystemColor::separator), on ? 0 : 1),
                   on ? Symbol("checkmark").font(Font::system(9, FontWeight::bold)).foreground(Color::system(SystemColor::white))
                      : View()})
        .frame({.width = 14, .height = 14});
}

View switchMark(bool on) {
    Color track = on ? Color::system(SystemColor::controlAccent) : Color::system(SystemColor::separator);
    return ZStack({.alignment = on ? Alignment::trailing() : Alignment::leading()},
                  {Capsule().fill(track), Circle().fill(Color::system(SystemColor::white)).frame({.width = 16, .height = 16}).padding(1)})
        .frame({.width = 32, .height = 18});
}

}  // namespace

Toggle::Toggle(std::string title, Binding<bool> isOn) : label(Text(std::move(title))), isOn(std::move(isOn)) {}

View Toggle::body() const {
    bool on = isOn.get();
    ToggleStyle style = env()[toggleStyleKey];
    auto flip = [binding = isOn] { binding.set(!binding.get()); };
    View mark = style == ToggleStyle::switchStyle ? switchMark(on) : checkboxMark(on);
    // A toggle whose label is hidden (an empty view) is its mark alone.
    View row = label.isEmpty()                        ? mark
               : style == ToggleStyle::switchStyle ? HStack({label, Spacer(), mark})
                                                   : HStack({.spacing = 6}, {mark, label});
    return Button(std::move(flip), std::move(row))
        .buttonStyle(ButtonStyle::plain())
        .accessibility({.role = style == ToggleStyle::switchStyle ? Role::switchToggle : Role::checkBox, .checked = on});
}

View View::toggleStyle(ToggleStyle style) const& { return View(*this).toggleStyle(style); }
View View::toggleStyle(ToggleStyle style) && { return std::move(*this).environment(toggleStyleKey, style); }

}  // namespace vexo::ui
