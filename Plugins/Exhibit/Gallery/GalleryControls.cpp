// The gallery's kind symbols, thumbnails, picture edges, filter tabs and icon buttons.

#include "Gallery/GalleryControls.h"

#include "Gallery/GalleryModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/ButtonStyle.h"
#include "UI/Image.h"
#include "UI/Views.h"

#include <filesystem>
#include <limits>

namespace vexo::exhibit {

using namespace ui;

// Supplies the small building blocks that the gallery's cards, rows and toolbar are assembled
// from. A thumbnail asks the model's cache for a picture and falls back to a symbol chosen from
// the source's extension; the edge function then frames a picture to suit the theme. The tab and
// the icon button keep their own hover state, redraw from it, and hand clicks to the action they
// were given.
std::string ArtifactKind::symbol(const Published& item) {
    std::string extension = std::filesystem::path(item.source).extension().string();
    // `extension()` keeps the dot, so "Notes.MD" gives ".MD", then "MD", and after lower-casing
    // "md", which selects "doc.text".
    if (!extension.empty()) extension.erase(0, 1);
    // `std::tolower` is undefined for negative values other than EOF, and a non-ASCII byte may be
    // negative as a `char`, hence the cast.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Decided from the path text without touching the disk: a source such as "/work/site" has no
    // extension and gets the folder symbol.
    if (extension.empty()) return "folder";
    if (extension == "html" || extension == "htm") return "doc.richtext";
    if (extension == "md" || extension == "markdown") return "doc.text";
    for (const char* picture : {"png", "jpg", "jpeg", "gif", "svg", "webp", "heic"})
        if (extension == picture) return "photo";
    if (extension == "pdf") return "doc.append";
    return "doc";
}

View Thumbnail::body() const {
    const Appearance& a = env()[vexoAppearance];
    constexpr double fill = std::numeric_limits<double>::infinity();
    Thumbnails::Image picture = model->thumbnails()->image(item);
    // Filling may crop the picture; aligning it to the top keeps the start of a page visible.
    View top = picture ? Image(picture, ContentMode::fill, Alignment::top()).frame({.maxWidth = fill, .maxHeight = fill, .alignment = Alignment::top()})
                       : Symbol(ArtifactKind::symbol(item)).font(Font::system(glyphSize, FontWeight::light)).foreground(a.colors.tertiaryText);
    return ZStack({Rectangle().fill(a.colors.controlFill), std::move(top)});
}

View thumbnailEdge(View content, bool hover, const Shape& shape, const Appearance& a) {
    // A theme without a card shadow gets a border, 0.08 opaque or 0.18 while hovered, and a drop
    // shadow that is transparent until hover. Other themes get their shadow and no border.
    if (a.controls.cardShadow.isEmpty())
        return std::move(content)
            .overlay(shape.strokeBorder(a.colors.text.opacity(hover ? 0.18 : 0.08), 1))
            .shadow(Color::black().withAlpha(hover ? 0.1 : 0), 8, 0, 3);
    return vexoShadow(std::move(content), hover ? a.controls.popoverShadow : a.controls.cardShadow, shape);
}

View FilterTab::body() const {
    const Appearance& a = env()[vexoAppearance];
    bool hovering = hover.get();
    // Selection wins over hover: a selected tab stays at 0.08 even under the pointer, an
    // unselected one goes from 0 to 0.04. Both arms are wrapped in `View` to give the conditional
    // one type.
    View background = a.controls.filterTabUsesRowSelection
                          ? View(VEXORowBackground(selected, hovering, 7, std::nullopt, std::nullopt))
                          : View(Capsule().fill(a.colors.text.opacity(selected ? 0.08 : hovering ? 0.04 : 0)));
    View label = Text(title)
                     .font(Font::system(13, selected ? FontWeight::medium : FontWeight::regular))
                     .foreground(selected ? a.colors.text : a.colors.secondaryText)
                     .padding(Edges::horizontal, 12)
                     .frame({.height = 28})
                     .background(std::move(background))
                     .contentShape(Capsule());
    return Button(action, std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .accessibility({.role = Role::button, .selected = selected});
}

View IconButton::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The circle is just the hover highlight; the rectangular content shape makes the corners of
    // the 28 by 28 area clickable too.
    View label = Symbol(symbol)
                     .font(Font::system(12))
                     .foreground(a.colors.secondaryText)
                     .frame({.width = 28, .height = 28})
                     .background(Circle().fill(a.colors.text.opacity(hover.get() ? 0.06 : 0)))
                     .contentShape(Rectangle());
    return Button(action, std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .help(help)
        .accessibilityLabel(help);
}

}  // namespace vexo::exhibit
