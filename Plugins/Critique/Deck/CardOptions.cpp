// The card's options: numbered rows, side-by-side option cards (with pictures), the shared preview,
// the write-up link, and what a click on an option does.

#include "Deck/CardView.h"
#include "Deck/Pictures.h"

#include "Presentation.h"
#include "Store/CardStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Image.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/StandardButtonStyles.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::critique {

using namespace ui;

namespace {

// The first `count` pieces between line feeds, joined again.
std::string firstLines(const std::string& text, std::size_t count) {
    // With "a\nb\nc" and a count of 2, the first search stops at index 1 and the step past it
    // moves on to 2; the second stops at 3, so the result is "a\nb". A count of 0 skips the loop
    // and gives an empty string.
    std::size_t end = 0;
    for (std::size_t line = 0; line < count; ++line) {
        end = text.find('\n', end);
        // Fewer line feeds than asked for means there is nothing to cut, so the text comes back
        // whole.
        if (end == std::string::npos) return text;
        // Steps over the line feed just found, or the next search would find it again. The last
        // round skips this so that the result does not end in a line feed.
        if (line + 1 < count) ++end;
    }
    return text.substr(0, end);
}

}  // namespace

// Draws the row's label over a faint tint that follows the pointer. The frame is unbounded both
// ways so the tint covers the row rather than just the text.
View OptionRowBody::body() const {
    // Pressed is tested first, so a row that is both hovered and pressed gets the stronger 0.08
    // and not 0.04.
    const double strength = pressed ? 0.08 : hovering.get() ? 0.04 : 0;
    const OptionRowBody self = *this;
    return label.frame({.maxWidth = unbounded, .maxHeight = unbounded})
        .background(Rectangle().fill(tint.opacity(strength)))
        .onHover([self](bool inside) { self.hovering.set(inside); });
}

// Hands the label to a view of its own because the hover state lives there; the style itself just
// passes on the pressed flag and the tint.
View OptionRowStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    return View(OptionRowBody{configuration.label, configuration.isPressed, tint});
}

View CardView::recommendedTag() const {
    const Appearance& a = env()[vexoAppearance];
    return Text("Recommended")
        .font(Font::system(10, FontWeight::medium))
        .foreground(a.colors.accent)
        .padding(EdgeInsets{1, 5, 1, 5})
        .background(Capsule().fill(a.colors.accent.opacity(0.12)));
}

// An ordinary option is answered at once with no text. A free-text option sends nothing yet: it is
// remembered and the reply field opens, and send() later passes it to the store with what was
// typed.
void CardView::choose(const Option& option) const {
    if (!option.freeText) {
        store->pick(card, option, std::nullopt);
        return;
    }
    freeText.set(option);
    // Must be set before keepDraft(), which clears the saved draft while replying is false. Text
    // already in the field is kept and now belongs to this option.
    replying.set(true);
    keepDraft();
}

// Stacks the options as full-width buttons inside one rounded border. It serves the list layout,
// and optionCards() also uses it for the free-text options that do not become cards.
View CardView::optionRows(const std::vector<Option>& shown) const {
    const Appearance& a = env()[vexoAppearance];
    const CardView self = *this;
    std::vector<View> entries;
    for (const Option& option : shown) {
        std::vector<View> label{HStack({.alignment = VAlign::firstTextBaseline, .spacing = 8},
                                       {Text(option.label)
                                            .font(Font::system(12.5, FontWeight::semibold))
                                            .foreground(a.colors.text)
                                            .fixedSize(false, true),
                                        option.recommended ? recommendedTag() : View()})};
        // A detail that is present but blank is skipped, as it would otherwise add an empty line
        // under the label.
        if (option.detail && nilIfBlank(*option.detail))
            label.push_back(Text(*option.detail).font(Font::system(12)).foreground(a.colors.secondaryText).fixedSize(false, true));
        if (option.preview)
            label.push_back(Text(*option.preview)
                                .font(Font::system(10.5, FontWeight::regular, Font::Design::monospaced))
                                .foreground(a.colors.secondaryText)
                                .lineLimit(static_cast<int>(Card::optionPreviewLines))
                                .padding(EdgeInsets{2, 0, 0, 0}));
        // A free-text option shows a dot in place of its number. Both sit in a column 14 wide,
        // aligned to its trailing edge, so the labels start at the same place on every row.
        View row = Button([self, option] { self.choose(option); },
                          HStack({.alignment = VAlign::firstTextBaseline, .spacing = 10},
                                 {
                                     Text(option.freeText ? std::string("\u00B7") : std::to_string(option.number))
                                         .font(Font::system(11, FontWeight::regular, Font::Design::monospaced))
                                         .foreground(a.colors.tertiaryText)
                                         .frame({.width = 14, .alignment = Alignment::trailing()}),
                                     VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(label)),
                                     Spacer(0),
                                 })
                              .padding(EdgeInsets{8, 10, 8, 10})
                              .contentShape(Rectangle()))
                       .buttonStyle(ButtonStyle(OptionRowStyle{a.colors.text}))
                       .disabled(!card.isOpen());
        // The first row goes in bare; later ones bring their own hairline on top, so lines appear
        // between rows but not at the outer edges. The option's number is the id in both cases, so
        // numbers have to differ within one list.
        if (entries.empty())
            entries.push_back(std::move(row).id(option.number));
        else
            entries.push_back(VStack({.alignment = HAlign::center, .spacing = 0},
                                     {Rectangle().fill(a.colors.separator).frame({.height = 1, .maxWidth = unbounded}),
                                      std::move(row)})
                                  .id(option.number));
    }
    // Clipping comes before the border: the rows' hover tint is a plain rectangle and would
    // otherwise stick out past the rounded corners.
    return VStack({.alignment = HAlign::center, .spacing = 0}, std::move(entries))
        .clipShape(RoundedRectangle(8))
        .overlay(RoundedRectangle(8).strokeBorder(a.colors.separator, 1));
}

// Puts the options side by side, with free-text ones listed as rows beneath. Pictures are drawn
// when the caller asks for them and the option has one; an option without a picture still gets a
// card.
View CardView::optionCards(const std::vector<Option>& shown, bool images) const {
    const Appearance& a = env()[vexoAppearance];
    const CardView self = *this;
    std::vector<Option> cardOptions, freeOptions;
    // Both lists keep the order of the options they were given, and the options keep their
    // numbers. If option 2 of 3 is free text, the cards show 1 and 3.
    for (const Option& option : shown) (option.freeText ? freeOptions : cardOptions).push_back(option);

    std::vector<View> cards;
    for (const Option& option : cardOptions) {
        std::vector<View> parts;
        if (images && option.image) {
            // Three outcomes are possible: a picture is drawn, one still being read gets a grey
            // block 96 high to hold its place, and with neither the card begins with its number
            // and label.
            const Pictures::Loaded loaded = Pictures::load(*option.image, Pictures::option);
            if (loaded.picture)
                parts.push_back(Image(loaded.picture, ContentMode::fit).frame({.maxWidth = unbounded}).clipShape(RoundedRectangle(5)));
            else if (loaded.reading)
                parts.push_back(RoundedRectangle(5).fill(a.colors.separator).frame({.height = 96, .maxWidth = unbounded}));
        }
        parts.push_back(HStack({.alignment = VAlign::firstTextBaseline, .spacing = 6},
                               {Text(std::to_string(option.number))
                                    .font(Font::system(10.5, FontWeight::regular, Font::Design::monospaced))
                                    .foreground(a.colors.tertiaryText),
                                Text(option.label)
                                    .font(Font::system(12.5, FontWeight::semibold))
                                    .foreground(a.colors.text)
                                    .fixedSize(false, true)}));
        if (option.detail && nilIfBlank(*option.detail))
            parts.push_back(Text(*option.detail).font(Font::system(11.5)).foreground(a.colors.secondaryText).fixedSize(false, true));
        if (option.preview)
            parts.push_back(Text(*option.preview)
                                .font(Font::system(10.5, FontWeight::regular, Font::Design::monospaced))
                                .foreground(a.colors.secondaryText)
                                .lineLimit(static_cast<int>(Card::optionPreviewLines))
                                .frame({.maxWidth = unbounded, .alignment = Alignment::leading()})
                                .padding(7)
                                .background(RoundedRectangle(5).fill(a.colors.text.opacity(0.04))));
        // Takes the spare height in a card shorter than its neighbours, so the Recommended tag
        // sits at the bottom edge.
        parts.push_back(Spacer(0));
        parts.push_back(option.recommended ? recommendedTag() : View());
        // The label fills the card's area and has a rectangular content shape, so the gaps between
        // the texts take clicks too. Once the card is no longer open the button is disabled.
        cards.push_back(Button([self, option] { self.choose(option); },
                               VStack({.alignment = HAlign::leading, .spacing = 6}, std::move(parts))
                                   .frame({.maxWidth = unbounded, .maxHeight = unbounded, .alignment = Alignment::topLeading()})
                                   .padding(9)
                                   .contentShape(Rectangle())
                                   .overlay(RoundedRectangle(8).strokeBorder(a.colors.separator, 1)))
                            .buttonStyle(ButtonStyle::plain())
                            .disabled(!card.isOpen())
                            .id(option.number));
    }
    // The cards ask for unlimited height, so the row is fixed vertically to its natural height;
    // they then match the tallest card instead of stretching into whatever space is offered.
    return VStack({.alignment = HAlign::leading, .spacing = 8},
                  {HStack({.alignment = VAlign::top, .spacing = 8}, std::move(cards)).fixedSize(false, true),
                   freeOptions.empty() ? View() : optionRows(freeOptions)});
}

// Shows the preview that belongs to the question as a whole, in monospaced text that scrolls
// sideways instead of wrapping. Long previews start out cut, with a link that toggles them.
View CardView::sharedPreview(const std::string& preview, const std::optional<std::string>& title) const {
    const Appearance& a = env()[vexoAppearance];
    const CardView self = *this;
    const std::size_t count = Card::lines(preview);
    const bool open = previewOpen.get();
    // The cut shows one line fewer than the threshold. If previewFoldLines were 13, a preview of
    // 12 lines would show whole, while one of 13 would show 12 lines and the link "Show all 13
    // lines".
    const bool folds = count >= previewFoldLines;
    const std::string shown = open || !folds ? preview : firstLines(preview, previewFoldLines - 1);
    return VStack({.alignment = HAlign::leading, .spacing = 6},
                  {
                      title ? Text(*title).font(Font::system(11, FontWeight::medium)).foreground(a.colors.tertiaryText)
                            : View(),
                      ScrollView(ScrollAxes::horizontal,
                                 StyledText({TextRun{.text = shown}})
                                     .font(Font::system(11, FontWeight::regular, Font::Design::monospaced))
                                     .foreground(a.colors.text)
                                     .textSelection(true)
                                     .fixedSize()
                                     .padding(10))
                          .frame({.maxWidth = unbounded, .alignment = Alignment::leading()})
                          .background(RoundedRectangle(8).fill(a.colors.text.opacity(0.04)))
                          .overlay(RoundedRectangle(8).strokeBorder(a.colors.separator, 1)),
                      folds ? Button([self, open] { self.previewOpen.set(!open); },
                                     Text(open ? "Show less" : "Show all " + std::to_string(count) + " lines"))
                                  .buttonStyle(linkButtonStyle())
                                  .font(Font::system(12))
                            : View(),
                  });
}

// Assembles three parts in order: the shared preview, the write-up link and the options. An absent
// part is filled with an empty view, so the column has three entries whatever the card holds.
View CardView::options(bool images) const {
    const AskPresentation presentation = askPresentation(card);
    std::vector<Option> shown;
    // On a permission card the free-text options are left out here; on other shapes they stay and
    // go through choose().
    for (const Option& option : presentation.options)
        if (!(card.shape == Card::Shape::permission && option.freeText)) shown.push_back(option);
    std::vector<View> parts;
    parts.push_back(presentation.preview ? sharedPreview(*presentation.preview, presentation.previewTitle) : View());
    // The link needs an ask card with a URL; other kinds do not show it even when their body has
    // one.
    if (card.kind == Card::Kind::ask && card.body.url) {
        const std::shared_ptr<CardStore> target = store;
        parts.push_back(Button([target, url = *card.body.url] { target->openURL(url); },
                               HStack({.alignment = VAlign::center, .spacing = 4},
                                      {Symbol("arrow.up.right.square"), Text("Open the full write-up")}))
                            .buttonStyle(linkButtonStyle())
                            .font(Font::system(12)));
    } else {
        parts.push_back(View());
    }
    // The caller's images flag beats the layout from askPresentation(): with it set, even a list
    // layout becomes cards with pictures. Without it, a list gives rows, and the remaining layouts
    // give cards that load pictures just for AskLayout::images.
    if (shown.empty())
        parts.push_back(View());
    else if (images)
        parts.push_back(optionCards(shown, true));
    else if (presentation.layout == AskLayout::list)
        parts.push_back(optionRows(shown));
    else
        parts.push_back(optionCards(shown, presentation.layout == AskLayout::images));
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(parts));
}

}  // namespace vexo::critique
