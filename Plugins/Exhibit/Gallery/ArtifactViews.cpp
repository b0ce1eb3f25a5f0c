// The gallery's cards, rows, menu, delete question and public marker.

#include "Gallery/ArtifactViews.h"

#include "Gallery/GalleryControls.h"
#include "Gallery/GalleryModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"
#include "Kit/Dialogs.h"
#include "Kit/Opening.h"
#include "Kit/PluginScope.h"

#include "Base/BidiControls.h"
#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::exhibit {

using namespace ui;

namespace {

// Draws a published artifact as a card or a list row and supplies the context menu and delete
// question behind both. The two bodies take their colours from the environment's appearance, ask
// the model for the detail line, and wrap the finished label in a button that opens the artifact.
// Deleting runs from the menu through the question to the library's `forget`. The callbacks own
// the model and the values they use, so they don't depend on the view that made them.
constexpr double artifactInfinity = std::numeric_limits<double>::infinity();
// The list's detail column: as wide in every row, so the details start at one x.
constexpr double listDetailWidth = 260;

// The detail line, or "Publishing…" shimmering while the artifact is published.
View artifactDetail(const GalleryModel& model, const Published& item, const Appearance& a) {
    // Publishing is looked up by `preview`, so records with the same preview shimmer together.
    bool busy = model.library()->publishing.get().contains(item.preview);
    View text = Text(busy ? "Publishing\u2026" : model.detail(item)).font(Font::system(12)).lineLimit(1);
    return vexoShimmer(std::move(text), busy, a.colors.secondaryText, std::nullopt);
}

View artifactName(const Published& item, const Appearance& a) {
    // Bidirectional control characters can make a name display in another order than it is stored,
    // so they are dropped for drawing; the record keeps its name.
    return Text(base::withoutBidiControls(item.name)).font(Font::system(13.5, FontWeight::medium)).foreground(a.colors.text).lineLimit(1);
}

}  // namespace

View PublicGlyph() {
    const Appearance& a = env()[vexoAppearance];
    return Symbol("globe")
        .font(Font::system(11))
        .foreground(a.colors.secondaryText)
        .help("Public: anyone with the link can open it")
        .accessibilityLabel("Public");
}

// Whether the source exists is checked while this list is built, so a file that disappears
// afterwards leaves "Reveal in File Manager" enabled until the menu is built again.
std::vector<View> artifactMenu(const std::shared_ptr<GalleryModel>& model, const Published& item) {
    return {
        Button("Open", [model, item] { model->open(item); }),
        Button("Open Published Link", [url = item.url] { openWithDefaultApplication(url); }),
        Button("Reveal in File Manager", [model, item] { model->reveal(item); }).disabled(!GalleryModel::sourceExists(item)),
        Button("Copy Link", [model, item] { model->copyLink(item); }),
        Divider(),
        Button("Delete\u2026", [model, item] { confirmDelete(model, item); }),
    };
}

void confirmDelete(const std::shared_ptr<GalleryModel>& model, const Published& item) {
    Alert alert{"Delete \u201c" + item.name + "\u201d?",
                "It's removed from Artifacts on this computer. Its published link keeps working, and the source file isn't "
                "touched.",
                {"Delete", "Cancel"},
                AlertStyle::critical,
                {}};
    // The number is the position in the alert's button list: 0 is "Delete", and any other value
    // leaves the artifact alone. Reordering the buttons means changing this test too.
    showAlert(*model->scope(), std::move(alert), [model, item](std::size_t button) {
        if (button == 0) model->library()->forget(item);
    });
}

View ArtifactCard::body() const {
    const Appearance& a = env()[vexoAppearance];
    Shape shape = RoundedRectangle(12);
    // The clear rectangle alone sets the size, a fixed height and whatever width the grid gives.
    // The thumbnail is an overlay, so its own dimensions can't stretch the card, and the clip cuts
    // off what overhangs.
    View picture = Rectangle()
                       .fill(Color::clear())
                       .frame({.height = pictureHeight, .maxWidth = artifactInfinity})
                       .overlay(View(Thumbnail(model, item, 30)))
                       .clipShape(shape);
    // The spacer takes the leftover width, which puts the public marker, when there is one, at the
    // trailing edge.
    std::vector<View> caption{VStack({.alignment = HAlign::leading, .spacing = 3}, {artifactName(item, a), artifactDetail(*model, item, a)}),
                              Spacer(0)};
    if (item.isPublic) caption.push_back(PublicGlyph());
    View label = VStack({.alignment = HAlign::leading, .spacing = 10},
                        {thumbnailEdge(std::move(picture), hover.get(), shape, a),
                         HStack({.alignment = VAlign::top, .spacing = 6}, std::move(caption)).padding(Edges::horizontal, 2)})
                     .contentShape(Rectangle());
    // These locals hide the members of the same name, so the click callback captures copies and
    // not `this`; the view may be gone by the time it runs.
    auto model = this->model;
    Published record = item;
    return Button([model, record] { model->open(record); }, std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .help(item.url.string())
        .accessibilityLabel(item.name + ", " + model->detail(item) + (item.isPublic ? ", public" : ""))
        .contextMenu(artifactMenu(model, item));
}

View ArtifactListRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    Shape shape = RoundedRectangle(6);
    View picture = Rectangle()
                       .fill(Color::clear())
                       .frame({.width = 64, .height = 40})
                       .overlay(View(Thumbnail(model, item, 14)))
                       .clipShape(shape)
                       .overlay(shape.strokeBorder(a.colors.text.opacity(0.08), 1));
    std::vector<View> items{std::move(picture), artifactName(item, a)};
    if (item.isPublic) items.push_back(PublicGlyph());
    items.push_back(Spacer(12));
    // The spacer before it takes the slack and the width is fixed, so a long name or a public
    // marker doesn't shift where the detail starts.
    items.push_back(artifactDetail(*model, item, a).frame({.width = listDetailWidth, .alignment = Alignment::leading()}));
    // The background is present at opacity 0 when not hovered, so hovering changes a colour and
    // not the layout.
    View label = HStack({.spacing = 12}, std::move(items))
                     .padding(Edges::horizontal, 8)
                     .padding(Edges::vertical, 6)
                     .background(RoundedRectangle(8).fill(a.colors.text.opacity(hover.get() ? 0.05 : 0)))
                     .contentShape(Rectangle());
    auto model = this->model;
    Published record = item;
    return Button([model, record] { model->open(record); }, std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .help(item.url.string())
        .contextMenu(artifactMenu(model, item));
}

}  // namespace vexo::exhibit
