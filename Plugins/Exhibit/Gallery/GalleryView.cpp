// The gallery page: structure, toolbar, search field, sort menu, grid, list and empty state.

#include "Gallery/GalleryView.h"

#include "Gallery/ArtifactViews.h"
#include "Gallery/GalleryControls.h"
#include "Gallery/GalleryModel.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Grid.h"
#include "UI/Menus.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/SizeReader.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>

namespace vexo::exhibit {

using namespace ui;

namespace {

// Given as the largest width of a frame, so that the frame may take all the room its parent
// offers.
constexpr double galleryInfinity = std::numeric_limits<double>::infinity();
// The grid and the picture height computed in artifacts() both read this one value; separate
// numbers would let the cards and their pictures drift apart.
constexpr GridColumns galleryColumns{220, 320, 18};

}  // namespace

View GalleryView::searchField() const {
    const Appearance& a = env()[vexoAppearance];
    auto model = this->model;
    // The field keeps no text of its own: it reads and writes the model's query, so clearing the
    // query elsewhere empties the field too. The closures hold the shared model and not this view,
    // which is a plain value that may be gone when they run.
    Binding<std::string> query([model] { return model->query.get(); }, [model](std::string text) { model->query.set(std::move(text)); });
    std::vector<View> items{
        Symbol("magnifyingglass").font(Font::system(11)).foreground(a.colors.tertiaryText),
        TextField("Search", query).font(Font::system(13)).focused(searchFocused.binding()).id("search"),
    };
    // The clear button exists only while there is text to clear. It empties the query but leaves
    // `searching` alone, so the field stays open for the next search.
    if (!model->query.get().empty())
        items.push_back(Button([model] { model->query.set(""); },
                               Symbol("xmark.circle.fill").font(Font::system(11)).foreground(a.colors.tertiaryText))
                            .buttonStyle(ButtonStyle::plain())
                            .help("Clear Search")
                            .accessibilityLabel("Clear Search"));
    // 200 wide where the row has room; in a narrow page it gives way before the sort and layout
    // buttons are pushed out of sight.
    // The capsule is drawn inside the width frame, so it is as wide as the field in it.
    return HStack({.spacing = 6}, std::move(items))
        .padding(Edges::horizontal, 10)
        .frame({.height = 28})
        .background(Capsule().fill(a.colors.controlFill))
        .frame({.minWidth = 100, .maxWidth = 200})
        .onAppear([focused = searchFocused] { focused.set(true); })
        .onExitCommand([model] {
            // Both have to be reset: the toolbar shows the field while either is set, so a query
            // left behind would keep the field on screen.
            model->query.set("");
            model->searching.set(false);
        });
}

View GalleryView::toolbar() const {
    const Appearance& a = env()[vexoAppearance];
    auto model = this->model;
    std::vector<View> items;
    GalleryModel::Filter current = model->filter.get();
    // Each tab takes its title as its id, so the titles of the offered filters must differ from
    // one another.
    for (GalleryModel::Filter filter : model->filters())
        items.push_back(View(FilterTab(std::string(GalleryModel::title(filter)), filter == current,
                                       [model, filter] { model->filter.set(filter); }))
                            .id(std::string(GalleryModel::title(filter))));
    items.push_back(Spacer(12));
    // A query that is not empty keeps the field open even when `searching` is false; otherwise the
    // page could be narrowed by a text nobody sees.
    if (model->searching.get() || !model->query.get().empty())
        items.push_back(searchField().id("search-field"));
    else
        items.push_back(View(IconButton("magnifyingglass", "Search", [model] { model->searching.set(true); })).id("search-button"));
    // The picker deals in titles and the model in Sort values, so this binding translates both
    // ways. The picker's three strings must equal what GalleryModel::title returns, or no entry
    // would match the current order.
    Binding<std::string> sort([model] { return std::string(GalleryModel::title(model->sort().get())); },
                              [model](std::string title) {
                                  // Newest is the fallback: a title other than "Oldest" and "Name"
                                  // ends there.
                                  model->setSort(title == "Oldest" ? GalleryModel::Sort::oldest
                                                 : title == "Name" ? GalleryModel::Sort::name
                                                                   : GalleryModel::Sort::newest);
                              });
    items.push_back(Menu("Sort",
                         Symbol("arrow.up.arrow.down")
                             .font(Font::system(12))
                             .foreground(a.colors.secondaryText)
                             .frame({.width = 28, .height = 28})
                             .contentShape(Rectangle()),
                         {Picker("Sort", {"Newest", "Oldest", "Name"}, sort)})
                        .fixedSize()
                        .help("Sort")
                        .accessibilityLabel("Sort"));
    // The button shows the layout a click leads to, not the present one: in the grid it carries
    // the list icon. The click uses the value captured here, so it does what the icon promised.
    bool grid = model->layout().get() == GalleryModel::Layout::grid;
    items.push_back(View(IconButton(grid ? "list.bullet" : "square.grid.2x2", grid ? "Show as List" : "Show as Grid", [model, grid] {
                             model->setLayout(grid ? GalleryModel::Layout::list : GalleryModel::Layout::grid);
                         }))
                        .id("layout"));
    return HStack({.spacing = 6}, std::move(items)).padding(Edges::top, 18);
}

// Lays out what the model's filter, query and order leave over. `width` is the full width of the
// page, before the side padding that body() adds.
View GalleryView::artifacts(double width) const {
    auto model = this->model;
    std::vector<Published> shown = model->shown();
    // Checked before the layout, so the grid and the list share one empty state.
    if (shown.empty()) return emptyState();
    if (model->layout().get() == GalleryModel::Layout::list) {
        std::vector<View> rows;
        // The record's id is the identity of its row, so a row stays tied to its artifact when
        // sorting or filtering moves it.
        for (const Published& item : shown) rows.push_back(View(ArtifactListRow(model, item)).id(item.id));
        return VStack({.alignment = HAlign::leading, .spacing = 2}, std::move(rows)).padding(Edges::top, 14);
    }
    // The picture of a card is 1.6 times as wide as high, at the width the grid gives its column.
    double column = std::max(1.0, std::min(width - 72, maxWidth));
    // The column has lost 72 for body()'s padding of 36 on either side and is capped at maxWidth.
    // A page 1000 wide gives 928; change that padding and the 72 must change with it.
    double count = static_cast<double>(gridColumnCount(galleryColumns, column));
    // The gaps lie between the columns, one fewer than there are columns. With 928 and three
    // columns that is (928 - 36) / 3, about 297, which is under the maximum of 320 and stands.
    double cardWidth = std::min(galleryColumns.maximum, (column - galleryColumns.spacing * (count - 1)) / count);
    // A card about 297 wide gets a picture about 186 high. The floor of 1 keeps the height
    // positive on a page too narrow for its padding.
    double pictureHeight = std::max(1.0, cardWidth / 1.6);
    // The builder owns a copy of the list, since it may be asked for cards after this function has
    // returned. The count comes from the same list, so each index below it is valid.
    return LazyVGrid({.columns = galleryColumns, .alignment = HAlign::leading, .spacing = 22}, shown.size(),
                     [model, shown, pictureHeight](std::size_t index) {
                         return View(ArtifactCard(model, shown[index], pictureHeight)).id(shown[index].id);
                     })
        .padding(Edges::top, 20);
}

View GalleryView::emptyState() const {
    const Appearance& a = env()[vexoAppearance];
    // A query outranks the filter in the wording: with both set, the title speaks of the text that
    // found nothing.
    const std::string& query = model->query.get();
    GalleryModel::Filter filter = model->filter.get();
    std::string title;
    if (!query.empty()) title = "Nothing matches \u201c" + query + "\u201d";
    else if (filter == GalleryModel::Filter::all) title = "No artifacts yet";
    else if (filter == GalleryModel::Filter::shared) title = "No public artifacts";
    else title = "None in " + (model->project.get() ? model->project.get()->name() : std::string("this project"));
    std::vector<View> items{
        Symbol("square.on.square").font(Font::system(28, FontWeight::light)).foreground(a.colors.tertiaryText),
        Text(title).font(Font::system(15, FontWeight::semibold)).foreground(a.colors.text),
    };
    // The hint on how artifacts get here fits only when nothing narrows the page; with a query or
    // filter set, artifacts may exist and merely be hidden.
    if (query.empty() && filter == GalleryModel::Filter::all)
        items.push_back(Text("Pages and files agents publish show up here.").font(Font::system(13)).foreground(a.colors.secondaryText));
    return VStack({.alignment = HAlign::center, .spacing = 8}, std::move(items)).frame({.maxWidth = galleryInfinity}).padding(Edges::top, 80);
}

View GalleryView::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The closure below takes a copy of the view, because it can run after body() has returned.
    // The copy still points to the same model.
    auto self = *this;
    return WidthReader([self](double width) {
        // Read again here rather than captured from outside, so the closure holds no reference
        // into an earlier environment.
        const Appearance& theme = env()[vexoAppearance];
        // The order of the modifiers matters: the content is first capped at maxWidth, then
        // padded, and the outermost frame takes the remaining width. The clear rectangle at the
        // end leaves 40 of space below the last row when scrolled down.
        View column = VStack({.alignment = HAlign::leading, .spacing = 0},
                             {Text("Artifacts").font(theme.shell.displayTitle.font()).foreground(theme.colors.text)
                                  .accessibility({.role = Role::staticText, .header = true}),
                              self.toolbar(), self.artifacts(width), Rectangle().fill(Color::clear()).frame({.height = 40})})
                          .frame({.maxWidth = maxWidth, .alignment = Alignment::leading()})
                          .padding(EdgeInsets{34, 36, 0, 36})
                          .frame({.maxWidth = galleryInfinity});
        return ScrollView(std::move(column));
    })
        .background(Rectangle().fill(a.colors.contentBackground));
}

}  // namespace vexo::exhibit
