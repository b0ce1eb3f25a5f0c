// Drawing a tool row in its two layouts.

#include "Activity/ToolRow.h"

#include "Activity/ActivityGroup.h"
#include "Look/ThreadLook.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

namespace {

// Draws one tool call as a button that opens to show its command or input and its outcome. The
// appearance chooses between two layouts, which share state() for the leading icon and expanded()
// for the opened part, whose text blocks come from section(). How a call ended is worked out from
// its result, its failed flag, isStoppedCall() and ActivityGroup::isDenied(). A stop is looked for
// before a refusal, and only what remains is treated as an error, so a change to that order must
// be made in each place that tests it.
std::string upperCased(std::string text) {
    // The cast to unsigned char is required, as toupper is undefined for negative values other
    // than EOF. It works byte by byte, which suits the plain English labels passed to it.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

View ToolRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    return a.thread.toolRows ? aceRow(a) : cardRow(a);
}

// The order of the cases carries the meaning. A missing result is tested first, so such a call is
// drawn as running whatever its other flags say. Success comes next, then stopped, denied and
// finally the error, the only case drawn in the error colour.
View ToolRow::state(const Appearance& a, bool compact) const {
    const std::string toolSymbol = symbol(tool.name);
    View icon;
    // With shimmer turned on the symbol stays still, and aceRow() moves the names instead. With it
    // turned off a spinner shows that the call is running.
    if (!tool.result && a.thread.shimmer)
        icon = Symbol(toolSymbol).font(Font::system(12.5)).foreground(a.colors.secondaryText);
    else if (!tool.result)
        icon = ProgressView(ControlSize::mini);
    else if (!tool.failed)
        icon = Symbol(toolSymbol).font(Font::system(compact ? 12.5 : 11)).foreground(a.colors.secondaryText);
    else if (isStoppedCall())
        icon = Symbol("stop.circle").font(Font::system(11)).foreground(a.colors.secondaryText);
    else if (ActivityGroup::isDenied(tool))
        icon = Symbol("hand.raised").font(Font::system(11)).foreground(a.colors.secondaryText);
    else
        icon = Symbol("xmark.circle.fill").font(Font::system(11)).foreground(a.colors.error);
    // One width for all the icons and the spinner keeps the title from shifting when the call
    // finishes.
    return icon.frame({.width = 16});
}

View ToolRow::aceRow(const Appearance& a) const {
    // Without a font from the theme the row uses 14 points. The title takes the medium weight of
    // the same font.
    const FontSpec rowFont = a.thread.toolFont.value_or(FontSpec(14, FontSpec::Weight::regular, FontSpec::Design::standard));
    const bool isOpen = open.get();
    const bool isHover = hover.get();
    // A call the user stopped or refused has failed too, but it is no fault to point out, so its
    // row keeps the ordinary colour.
    const bool plainError = tool.failed && !isStoppedCall() && !ActivityGroup::isDenied(tool);

    // The fixed size keeps the title whole in a narrow row. The summary gives way instead and is
    // shortened in its middle, which leaves the start and end of a path or command readable.
    std::vector<View> names{Text(title(tool.name)).font(rowFont.withWeight(FontSpec::Weight::medium).font()).fixedSize()};
    // An empty summary adds no view, so no stray gap follows the title.
    if (!tool.summary.empty()) {
        // Commands are set in a monospaced font 1.5 points smaller than the row's: 12.5 beside the
        // default 14.
        const Font summaryFont = tool.name == "Bash"
                                     ? Font::system(rowFont.size - 1.5, FontWeight::regular, Font::Design::monospaced)
                                     : rowFont.font();
        names.push_back(Text(tool.summary).font(summaryFont).lineLimit(1).truncationMode(TruncationMode::middle));
    }
    // The error colour wins over hovering. Hover colour and fill apply only to a closed row, as an
    // open one gets its own background below.
    View label = HStack({.alignment = VAlign::center, .spacing = 6},
                        {
                            state(a, true),
                            shimmer(HStack({.alignment = VAlign::center, .spacing = 5}, std::move(names)),
                                    !tool.result && a.thread.shimmer),
                            Symbol("chevron.right").font(Font::system(9, FontWeight::semibold)).rotationEffect(isOpen ? 90 : 0),
                            Spacer(4),
                            statusWord().empty() ? View() : Text(statusWord()).font(Font::system(a.type.small.size)),
                        })
                     .foreground(plainError                 ? a.colors.error
                                 : isHover && !isOpen ? a.colors.text
                                                      : a.colors.secondaryText)
                     .padding(Edges::horizontal, 6)
                     .frame({.minHeight = 26})
                     .background(isHover && !isOpen ? View(RoundedRectangle(8).fill(ThreadLook::bubbleFill(a))) : View())
                     .contentShape(Rectangle());
    State<bool> openState = open;
    State<bool> hoverState = hover;
    std::vector<View> rows{Button([openState] { openState.set(!openState.get()); }, std::move(label))
                               .buttonStyle(ButtonStyle::plain())
                               .onHover([hoverState](bool inside) { hoverState.set(inside); })};
    if (isOpen)
        rows.push_back(VStack({.alignment = HAlign::leading, .spacing = 10}, expanded(a, true))
                           .padding(EdgeInsets{.top = 4, .leading = 16, .bottom = 10, .trailing = 16}));
    View row = VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows));
    // A closed row is returned bare. An open one gets a fill and border around header and content
    // together, so that they read as one block.
    if (!isOpen) return row;
    return std::move(row)
        .background(RoundedRectangle(8).fill(ThreadLook::codeFill(a)))
        .overlay(RoundedRectangle(8).strokeBorder(a.colors.separator, 1));
}

// The card layout draws no box and reacts to no hovering, since the group already draws one box
// around all its cards.
View ToolRow::cardRow(const Appearance& a) const {
    const bool isOpen = open.get();
    View label = HStack({.alignment = VAlign::center, .spacing = 8},
                        {
                            state(a, false),
                            Text(title(tool.name)).font(Font::system(12, FontWeight::semibold)).foreground(a.colors.text).fixedSize(),
                            Text(tool.summary)
                                .font(Font::system(12, FontWeight::regular,
                                                   tool.name == "Bash" ? Font::Design::monospaced : Font::Design::standard))
                                .foreground(a.colors.secondaryText)
                                .lineLimit(1)
                                .truncationMode(TruncationMode::middle),
                            Spacer(4),
                            statusWord().empty() ? View()
                                                 : Text(statusWord()).font(Font::system(11)).foreground(a.colors.tertiaryText),
                            Symbol("chevron.right")
                                .font(Font::system(9, FontWeight::semibold))
                                .foreground(a.colors.secondaryText)
                                .rotationEffect(isOpen ? 90 : 0),
                        })
                     .padding(EdgeInsets{.top = 7, .leading = 10, .bottom = 7, .trailing = 10})
                     .contentShape(Rectangle());
    State<bool> openState = open;
    std::vector<View> rows{
        Button([openState] { openState.set(!openState.get()); }, std::move(label)).buttonStyle(ButtonStyle::plain())};
    // The content is built only while open. Its leading inset of 34 is the header's padding of 10,
    // the icon's 16 and the spacing of 8, so it starts under the title.
    if (isOpen)
        rows.push_back(VStack({.alignment = HAlign::leading, .spacing = 8}, expanded(a, false))
                           .padding(EdgeInsets{.top = 0, .leading = 34, .bottom = 10, .trailing = 10}));
    return VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows));
}

std::vector<View> ToolRow::expanded(const Appearance& a, bool compact) const {
    std::vector<View> content;
    // The command is preferred to the raw input, and a call with neither gets no first block.
    if (tool.command)
        content.push_back(section(a, compact, "Command", *tool.command));
    else if (!tool.input.empty())
        content.push_back(section(a, compact, "Input", tool.input));
    // Tested before the result, so a stopped call shows this one sentence in place of its result
    // text. A call still running has nothing below its command or input.
    if (isStoppedCall()) {
        content.push_back(Text("You stopped this.")
                              .font(Font::system(compact ? a.type.small.size : 11))
                              .foreground(a.colors.secondaryText));
    } else if (tool.result) {
        const std::string label = !tool.failed ? "Output" : ActivityGroup::isDenied(tool) ? "Denied" : "Error";
        // An empty result is still a result: the placeholder sets it apart from a call that has
        // not finished.
        content.push_back(section(a, compact, label, tool.result->empty() ? "(no output)" : *tool.result));
    }
    return content;
}

// The label is also a switch: the text turns to the error colour only when it equals "Error"
// exactly. Rewording that label in expanded() would drop the colour. Upper case is applied only
// for display, after the comparison.
View ToolRow::section(const Appearance& a, bool compact, const std::string& label, const std::string& text) {
    // The compact layout sets its lines 4 points apart.
    View shown = StyledText({TextRun{.text = text}}, compact ? 4 : 0)
                     .font(ThreadLook::toolOutputFont(a))
                     .foreground(label == "Error" ? a.colors.error : a.colors.text)
                     .textSelection(true)
                     .fixedSize()
                     .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::topLeading()});
    // In the card layout the padding goes on before the scroll view, so it scrolls along with the
    // text, while the background goes on after and stays in place.
    if (!compact) shown = std::move(shown).padding(8);
    // The text keeps its natural size and its long lines are not wrapped, hence scrolling both
    // ways. Short output takes only the height it needs, and long output stops at 220 points.
    View scroll = ScrollView(ScrollAxes::both, std::move(shown)).frame({.maxHeight = 220});
    if (!compact) scroll = std::move(scroll).background(RoundedRectangle(6).fill(a.colors.contentBackground));
    return VStack({.alignment = HAlign::leading, .spacing = 4},
                  {
                      Text(upperCased(label)).font(Font::system(9.5, FontWeight::semibold)).foreground(a.colors.tertiaryText),
                      std::move(scroll),
                  });
}

}  // namespace vexo::parley
