// The avatar, badge, state labels and work chip of a pull-request row.

#include "Views/RowPieces.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/WebPictures.h"

#include "Base/Graphemes.h"
#include "Base/TextCase.h"
#include "UI/Image.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::mergeway {

using namespace ui;

namespace {

// An icon and a title, close together, in one colour: the labels' tight style.
View tightLabel(const std::string& title, const std::string& symbol, Color color) {
    return HStack({.alignment = VAlign::center, .spacing = 3}, {Symbol(symbol).font(Font::system(10)), Text(title).lineLimit(1)})
        .foreground(color);
}

}  // namespace

// Takes a whole grapheme, not a byte, so a letter made of several code points is not cut apart:
// "ada" gives "A". An empty login gives an empty text.
std::string Avatar::initial(const std::string& login) { return base::uppercased(base::graphemePrefix(login, 1)); }

// The face with the initial is built first and replaced only when a picture is at hand, so a
// missing address and a missing picture end the same way. Size, circle and tooltip are applied
// afterwards to whichever face is left.
View Avatar::body() const {
    const Appearance& a = env()[vexoAppearance];
    View face = ZStack({Rectangle().fill(a.colors.controlFill),
                        Text(initial(login)).font(Font::system(10, FontWeight::semibold)).foreground(a.colors.secondaryText)});
    if (url)
        if (auto picture = WebPictures::shared().picture(*url, static_cast<int>(side), static_cast<int>(side)))
            face = Image(std::move(picture), ContentMode::fill);
    return std::move(face).frame({.width = side, .height = side}).clipShape(Circle()).help(login);
}

// The height is fixed at 17 while the width follows the title, with 6 points of padding on either
// side.
View Badge(const std::string& title) {
    const Appearance& a = env()[vexoAppearance];
    return Text(title)
        .font(Font::system(10.5, FontWeight::medium))
        .foreground(a.colors.secondaryText)
        .padding(Edges::horizontal, 6)
        .frame({.height = 17})
        .overlay(Capsule().strokeBorder(a.colors.separator, 1));
}

// The switch has no default, so a compiler that checks enum switches can point out a state added
// later.
View ChecksLabel(PullRequest::Checks checks) {
    const Appearance& a = env()[vexoAppearance];
    switch (checks) {
        case PullRequest::Checks::passing: return tightLabel("Checks passed", "checkmark.circle.fill", a.colors.success);
        case PullRequest::Checks::failing: return tightLabel("Checks failed", "xmark.circle.fill", a.colors.error);
        case PullRequest::Checks::pending: return tightLabel("Checks running", "circle.dotted", a.colors.warning);
    }
    // Reached only by a value outside the three named states; it draws an empty view.
    return View();
}

// Built like ChecksLabel, with one state per return and an empty view for a value outside the
// enum. A required review takes the quiet secondary colour, while the two given verdicts take the
// success and error colours.
View ReviewLabel(PullRequest::Review review) {
    const Appearance& a = env()[vexoAppearance];
    switch (review) {
        case PullRequest::Review::approved: return tightLabel("Approved", "checkmark", a.colors.success);
        case PullRequest::Review::changesRequested:
            return tightLabel("Changes requested", "exclamationmark.bubble", a.colors.error);
        case PullRequest::Review::required: return tightLabel("Review required", "eye", a.colors.secondaryText);
    }
    return View();
}

// Lengths are counted in graphemes, not bytes, so accented letters and emoji count once and are
// not split. A title of 24 comes back whole; one of 25 keeps 23 and gains the ellipsis, which
// makes 24 again.
std::string WorkChip::shortened(const std::string& title) {
    if (base::graphemeCount(title) <= longestTitle) return title;
    return std::string(base::graphemePrefix(title, longestTitle - 1)) + "\u2026";
}

View WorkChip::body() const {
    const Appearance& a = env()[vexoAppearance];
    // An empty action counts as false, so a caption keeps the fainter fill whatever the hover
    // state holds.
    const bool lit = action && hover.get();
    View face = HStack({.alignment = VAlign::center, .spacing = 4},
                       {Symbol(symbol).font(Font::system(10, FontWeight::medium)), Text(shortened(title)).lineLimit(1)})
                    .font(Font::system(11.5))
                    .foreground(a.colors.secondaryText)
                    .padding(Edges::horizontal, 8)
                    .frame({.height = 22})
                    .background(Capsule().fill(a.colors.text.opacity(lit ? 0.09 : 0.05)))
                    .contentShape(Capsule())
                    .fixedSize();
    // A caption returns here, before the button and the hover handler are attached.
    if (!action) return std::move(face).help(help);
    return Button(action, std::move(face))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .help(help);
}

}  // namespace vexo::mergeway
