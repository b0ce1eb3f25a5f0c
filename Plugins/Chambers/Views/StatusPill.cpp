// The link's status pill.

#include "Views/StatusPill.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

namespace chambers {

using namespace vexo::ui;
using PillCase = RoomConnection::Status::Case;

// Turns the link's status into one word and one colour; the colour then serves the dot, the text
// and, at 12 percent opacity, the capsule behind them.
View StatusPill::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    std::string word;
    Color color;
    // There is no default branch: a kind added to the status needs its own case here, or the pill
    // is drawn with no word and the colour's initial value.
    switch (status.kind) {
    case PillCase::connecting:
        word = "Connecting";
        color = a.colors.secondaryText;
        break;
    case PillCase::live:
        word = "Live";
        color = a.colors.success;
        break;
    case PillCase::reconnecting:
        word = "Reconnecting";
        color = a.colors.warning;
        break;
    case PillCase::failed:
        word = "Offline";
        color = a.colors.error;
        break;
    }
    View pill = HStack({.alignment = VAlign::center, .spacing = 4},
                       {Circle().fill(color).frame({.width = 6, .height = 6}), Text(word)})
                    .font(a.type.caption.font())
                    .foreground(color)
                    .padding(EdgeInsets{2, 7, 2, 7})
                    .background(Capsule().fill(color.opacity(0.12)));
    if (status.kind == PillCase::reconnecting || status.kind == PillCase::failed) return std::move(pill).help(status.reason);
    return pill;
}

}  // namespace chambers
