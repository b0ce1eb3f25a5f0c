// The segmented control: segments as plain buttons on a shared track, the chosen one raised on the
// control background.

#include "UI/SegmentedControl.h"

#include "UI/Accessibility.h"
#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::ui {

// Reads the selection once, then builds one plain button per segment, comparing each tag with that
// value to choose font weight, background and accessibility state. A click writes the segment's
// tag through the binding, and the chosen look follows when the body is next evaluated. Tags also
// serve as view ids, so they should be unique within a control.
View SegmentedControl::body() const {
    const double height = size == ControlSize::mini ? 16 : size == ControlSize::small ? 20 : 24;
    const double fontSize = size == ControlSize::mini ? 10 : size == ControlSize::small ? 11 : 13;
    const std::string chosen = selection.get();
    std::vector<View> items;
    for (const Segment& segment : segments) {
        const bool on = segment.tag == chosen;
        View face = Text(segment.title)
                        .font(Font::system(fontSize, on ? FontWeight::medium : FontWeight::regular))
                        .lineLimit(1)
                        .padding(Edges::horizontal, 9)
                        .frame({.height = height - 2})
                        .background(on ? View(RoundedRectangle(height / 4).fill(Color::system(SystemColor::controlBackground)))
                                             .shadow(Color::system(SystemColor::black).opacity(0.15), 0.5, 0, 0.5)
                                       : View())
                        .contentShape(Rectangle());
        items.push_back(Button([binding = selection, tag = segment.tag] { binding.set(tag); }, std::move(face))
                            .buttonStyle(ButtonStyle::plain())
                            .accessibility({.label = segment.title, .role = Role::radioButton, .selected = on, .checked = on})
                            .id(segment.tag));
    }
    // The padding restores the 2 points taken off each face: at regular size 22 + 1 + 1 = 24. The
    // track's corner radius is 1 larger than the face's for the same reason, 7 around 6.
    return HStack({.spacing = 0}, std::move(items))
        .padding(1)
        .background(RoundedRectangle(height / 4 + 1).fill(Color::system(SystemColor::label).opacity(0.06)))
        .fixedSize()
        .accessibility({.label = label, .role = Role::radioGroup});
}

}  // namespace vexo::ui
