// Drawing an activity group and its thinking rows in the rows look and the card look.

#include "Activity/ActivityGroup.h"

#include "Activity/ToolRow.h"
#include "Look/ThreadLook.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Animation.h"
#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Builds a group as a header button with, while it is open, one row beneath it per thinking block
// or tool call. The header takes its words and icon from summary() and icon(), and the thread
// appearance's toolRows switch picks between the rows look and the card look throughout. Clicks
// and hovering are written to State values, and the handlers capture copies of those rather than
// the view, which is rebuilt at every draw. ThinkingRow follows the same pattern for a single
// block of text.
View ActivityGroup::body() const {
    const Appearance& a = env()[vexoAppearance];
    const bool rowsLook = a.thread.toolRows;
    const bool isOpen = open.get();
    // While nothing of a live group has finished, the working row stands for it.
    if (live && done().empty() && !isOpen) return View();

    // True only for a group that is no longer live but still lacks a result, the same case in
    // which summary() names the awaited call.
    const bool waiting = running() != nullptr && !live;
    // The rows look keeps its symbol while waiting and can shimmer the text instead. The card look
    // shows a spinner while waiting and otherwise no mark.
    View mark = rowsLook ? Symbol(icon()).font(Font::system(12.5)).frame({.width = 16})
                : waiting ? ProgressView(ControlSize::mini)
                          : View();
    const Font summaryFont = a.thread.toolFont ? a.thread.toolFont->font() : Font::system(a.type.body.size);
    View label = HStack({.alignment = VAlign::center, .spacing = 6},
                        {
                            std::move(mark),
                            shimmer(Text(summary()).font(summaryFont).lineLimit(1), a.thread.shimmer && waiting),
                            Symbol("chevron.right")
                                .font(Font::system(9, FontWeight::semibold))
                                .foreground(rowsLook ? a.colors.secondaryText : a.colors.tertiaryText)
                                .rotationEffect(isOpen ? 90 : 0),
                        })
                     .foreground(rowsLook && hover.get() ? a.colors.text : a.colors.secondaryText);
    if (rowsLook) label = std::move(label).frame({.minHeight = 26});
    // Set after the minimum height, so that the clickable rectangle takes in the added height and
    // the gaps between the parts.
    label = std::move(label).contentShape(Rectangle());

    State<bool> openState = open;
    State<bool> hoverState = hover;
    std::vector<View> parts{Button(
                                [openState] {
                                    withAnimation(Animation::easeOut(0.15), [&] { openState.set(!openState.get()); });
                                },
                                std::move(label))
                                .buttonStyle(ButtonStyle::plain())
                                .onHover([hoverState](bool inside) { hoverState.set(inside); })};
    if (isOpen) {
        std::vector<View> rows;
        // Goes over all entries rather than done(), so an open group also has a row for the call
        // still running, which the tally of a live group leaves out. Entries that are neither
        // thinking nor a call get no row.
        for (const SharedEntry& entry : entries) {
            View row;
            if (const auto* thinking = entry->thinking())
                row = ThinkingRow{thinking->text};
            else if (const auto* tool = entry->tool())
                row = ToolRow{*tool, stopped.contains(entry->id)};
            else
                continue;
            // The divider goes before each row but the first, so none hangs at the top or bottom.
            // Its inset of 34 is the rows' own padding of 10, the icon's 16 and the gap of 8,
            // which starts it under the titles.
            if (!rowsLook && !rows.empty()) rows.push_back(Divider().opacity(0.5).padding(Edges::leading, 34));
            // The entry's id ties the row to its entry, so a row's open state stays with it when
            // further entries arrive.
            rows.push_back(std::move(row).id(entry->id));
        }
        if (rowsLook) {
            parts.push_back(VStack({.alignment = HAlign::leading, .spacing = 4}, std::move(rows)).padding(Edges::leading, 12));
        } else {
            // The card look puts all rows in one rounded box. Fill and border use the same radius
            // of 10 and must change together.
            parts.push_back(VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows))
                                .background(RoundedRectangle(10).fill(a.colors.surface.withAlpha(0.6)))
                                .overlay(RoundedRectangle(10).strokeBorder(a.colors.separator.withAlpha(0.5), 1)));
        }
    }
    return VStack({.alignment = HAlign::leading, .spacing = rowsLook ? 4.0 : 6.0}, std::move(parts));
}

View ThinkingRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    const bool rowsLook = a.thread.toolRows;
    const bool isOpen = open.get();
    std::vector<View> label{
        Symbol("brain").font(Font::system(rowsLook ? 12.5 : 11)).frame({.width = 16}),
        Text("Thinking").font(rowsLook ? (a.thread.toolFont ? a.thread.toolFont->font() : Font::system(14))
                                       : Font::system(12, FontWeight::semibold)),
    };
    // Only the rows look has a chevron, directly after the title.
    if (rowsLook)
        label.push_back(Symbol("chevron.right").font(Font::system(9, FontWeight::semibold)).rotationEffect(isOpen ? 90 : 0));
    // The spacer has to come last: it takes up the rest of the width and keeps the icon and title
    // at the leading edge.
    label.push_back(Spacer());
    State<bool> openState = open;
    std::vector<View> parts{
        Button([openState] { openState.set(!openState.get()); },
               HStack({.alignment = VAlign::center, .spacing = rowsLook ? 6.0 : 8.0}, std::move(label))
                   .foreground(a.colors.secondaryText)
                   .padding(EdgeInsets{.top = rowsLook ? 4.0 : 7.0,
                                       .leading = rowsLook ? 6.0 : 10.0,
                                       .bottom = rowsLook ? 4.0 : 7.0,
                                       .trailing = rowsLook ? 6.0 : 10.0})
                   .contentShape(Rectangle()))
            .buttonStyle(ButtonStyle::plain())};
    // The text is built only while open. Its leading inset lines it up with the title: 6 + 16 + 6
    // = 28 in the rows look and 10 + 16 + 8 = 34 in the card look, from padding, icon and spacing.
    // Changing one of those means changing the inset too.
    if (isOpen)
        parts.push_back(StyledText({TextRun{.text = text}}, rowsLook ? a.thread.bodyLineSpacing : 0)
                            .font(rowsLook ? ThreadLook::threadBody(a) : Font::system(a.type.body.size))
                            .foreground(a.colors.secondaryText)
                            .textSelection(true)
                            .fixedSize(false, true)
                            .padding(EdgeInsets{.top = 0, .leading = rowsLook ? 28.0 : 34.0, .bottom = 8, .trailing = 10}));
    return VStack({.alignment = HAlign::leading, .spacing = 4}, std::move(parts));
}

}  // namespace vexo::parley
