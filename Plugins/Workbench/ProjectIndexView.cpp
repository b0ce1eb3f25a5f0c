// The Projects page: header, search, sort, grid of cards, empty state, facts requests and the sheet.

#include "ProjectIndexView.h"

#include "HostingSide.h"
#include "ProjectCard.h"
#include "ProjectsModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Buttons.h"
#include "Kit/PageChrome.h"

#include "UI/ButtonStyle.h"
#include "UI/Focus.h"
#include "UI/Grid.h"
#include "UI/Menus.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/Views.h"


namespace vexo::workbench {

using namespace ui;

namespace {


// Lays out the Projects page from the model and writes the user's input back to it. `body` chooses
// between the grid and the empty state, puts a header above whose controls come from `trailing`,
// and attaches the New Project sheet. Search text, filter and sort travel through bindings that
// read and write the model; `fieldBinding` makes one for a model field given by member pointer and
// shares ownership of the model. An invisible view, identified by the list of folders, calls
// `requestFacts` when it appears.
template <class T>
Binding<T> fieldBinding(std::shared_ptr<ProjectsModel> model, rt::Observable<T> ProjectsModel::*field) {
    return Binding<T>([model, field] { return ((*model).*field).get(); },
                      [model, field](T value) { ((*model).*field).set(std::move(value)); });
}

}  // namespace

// Focus is requested when the field appears, so typing can start right after the header's search
// button was pressed.
View ProjectIndexView::searchField() const {
    const Appearance& a = env()[vexoAppearance];
    auto model = this->model;
    std::vector<View> items{
        Symbol("magnifyingglass").font(Font::system(11)).foreground(a.colors.tertiaryText),
        TextField("Search projects", fieldBinding(model, &ProjectsModel::query))
            .font(Font::system(13))
            .focused(searchFocused.binding())
            .id("search"),
    };
    // Clearing empties the query but leaves `searching` alone, so the field stays open for new
    // text.
    if (!model->query.get().empty())
        items.push_back(Button([model] { model->query.set(""); },
                               Symbol("xmark.circle.fill").font(Font::system(11)).foreground(a.colors.tertiaryText))
                            .buttonStyle(ButtonStyle::plain())
                            .accessibilityLabel("Clear Search"));
    return HStack({.spacing = 6}, std::move(items))
        .padding(Edges::horizontal, 10)
        .frame({.width = 200, .height = 28})
        .background(Capsule().fill(a.colors.controlFill))
        .onAppear([focused = searchFocused] { focused.set(true); })
        .onExitCommand([model] {
            // Both have to be reset: `trailing` keeps the field while either `searching` is set or
            // the query has text.
            model->query.set("");
            model->searching.set(false);
        });
}

View ProjectIndexView::trailing() const {
    const Appearance& a = env()[vexoAppearance];
    auto model = this->model;
    // Text in the query is enough to show the field, so a search in force is never hidden behind
    // the plain button.
    View search = model->searching.get() || !model->query.get().empty()
                      ? searchField()
                      : View(PageHeaderButton("magnifyingglass", "Search", false, [model] { model->searching.set(true); }));
    // The picker deals in labels, which are mapped back to the enum here. A label other than the
    // one for `name` selects `recent`, so another sort order needs its own case.
    Binding<std::string> sort([model] { return std::string(toString(model->sort())); },
                              [model](std::string label) {
                                  model->setSort(label == toString(ProjectsModel::Sort::name) ? ProjectsModel::Sort::name
                                                                                              : ProjectsModel::Sort::recent);
                              });
    View sortMenu = Menu("Sort",
                         Symbol("arrow.up.arrow.down")
                             .font(Font::system(12))
                             .foreground(a.colors.secondaryText)
                             .frame({.width = 30, .height = 30})
                             .contentShape(Rectangle()),
                         {Picker("Sort",
                                 {std::string(toString(ProjectsModel::Sort::recent)),
                                  std::string(toString(ProjectsModel::Sort::name))},
                                 sort)})
                        .fixedSize()
                        .help("Sort");
    View newProject = Button([model] { model->creating.set(true); },
                             HStack({.spacing = 4}, {Symbol("plus"), Text("New project")}))
                          .buttonStyle(VEXOPrimaryButtonStyle(30));
    // The id sits on whichever form the search control has, button or field, so both occupy the
    // same place in the row.
    return HStack({std::move(search).id("search-control"), std::move(sortMenu), std::move(newProject)});
}

// The cell builder keeps its own copy of the list. Cells are made lazily, after this call has
// returned, and their indices must still fit the list the count was taken from.
View ProjectIndexView::grid(const std::vector<vexo::Project>& shown) const {
    auto model = this->model;
    return LazyVGrid({.columns = {.minimum = 250, .maximum = 360, .spacing = 14}, .alignment = HAlign::leading, .spacing = 14},
                     shown.size(),
                     [model, shown](std::size_t index) {
                         // The path, not the index, identifies a card, so its identity follows the
                         // project when sorting or filtering moves it.
                         return View(ProjectCard(model, shown[index])).id(shown[index].path);
                     })
        .padding(Edges::top, 20);
}

View ProjectIndexView::emptyState() const {
    const Appearance& a = env()[vexoAppearance];
    auto model = this->model;
    // A reference to the model's value, good only while this view is being built; the actions
    // below capture the model instead.
    const std::string& query = model->query.get();
    bool active = model->filter.get() == ProjectsModel::Filter::active;
    // The query is named before the filter: with "abc" typed and the Active tab chosen, the text
    // is about "abc".
    std::string title = !query.empty() ? "No projects match \u201c" + query + "\u201d"
                        : active       ? "Nothing running or waiting on you"
                                       : "No projects yet";
    std::vector<View> items{
        Symbol("square.grid.2x2").font(Font::system(28, FontWeight::light)).foreground(a.colors.tertiaryText),
        Text(title).font(Font::system(15, FontWeight::semibold)).foreground(a.colors.text),
    };
    // Advice on adding projects is given only when neither a query nor the Active filter can be
    // the reason for the empty page.
    if (query.empty() && !active) {
        items.push_back(Text("A project is a folder your project patterns match, or one you make with New project.")
                            .font(Font::system(13))
                            .foreground(a.colors.secondaryText));
        items.push_back(Button([model] { model->chooseProjects(); },
                               Text("Choose Project Folders\u2026").font(Font::system(13)).foreground(a.colors.accent))
                            .buttonStyle(ButtonStyle::plain())
                            .padding(Edges::top, 2));
    }
    return VStack({.alignment = HAlign::center, .spacing = 8}, std::move(items))
        .frame({.maxWidth = infinity})
        .padding(Edges::top, 80);
}

void ProjectIndexView::requestFacts(std::vector<std::string> paths) const {
    // The comparison includes order, so the same folders in another order are asked for again.
    if (requested.get() == paths) return;
    // Recorded before loading starts, so a repeated call with the same list returns early even
    // while the facts are still on their way.
    requested.set(paths);
    model->facts()->load(paths);
}

View ProjectIndexView::body() const {
    const Appearance& a = env()[vexoAppearance];
    auto model = this->model;
    std::vector<vexo::Project> shown = model->shown();
    std::vector<std::string> folders;
    // Taken from `all()`, not from the shown projects, so that facts are also requested for those
    // that the search or filter leaves out.
    for (const vexo::Project& project : model->all()) folders.push_back(project.path);

    // Same scheme as the sort picker: the tabs work with labels, and a label other than Active's
    // means `all`.
    Binding<std::string> filter([model] { return std::string(toString(model->filter.get())); },
                                [model](std::string label) {
                                    model->filter.set(label == toString(ProjectsModel::Filter::active)
                                                          ? ProjectsModel::Filter::active
                                                          : ProjectsModel::Filter::all);
                                });
    // The closures below outlive this call, so they hold a copy of the view value rather than
    // `this`.
    auto self = *this;
    View header = PageHeader("Projects", std::nullopt,
                             {std::string(toString(ProjectsModel::Filter::all)),
                              std::string(toString(ProjectsModel::Filter::active))},
                             filter, [self] { return self.trailing(); });
    // The inner frame caps the column at the header's width, the outer one lets it take the full
    // page width. The clear rectangle leaves 40 points free below the last card.
    View column = VStack({.alignment = HAlign::leading, .spacing = 0},
                         {std::move(header), shown.empty() ? emptyState() : grid(shown),
                          Rectangle().fill(Color::clear()).frame({.height = 40})})
                      .frame({.maxWidth = PageHeader::maxWidth, .alignment = Alignment::leading()})
                      .padding(EdgeInsets{34, 36, 0, 36})
                      .frame({.maxWidth = infinity});
    // Facts for every listed folder: once on appearance, again whenever the list of folders changes.
    View watcher = Rectangle()
                       .fill(Color::clear())
                       .frame({.width = 0, .height = 0})
                       .onAppear([self, folders] { self.requestFacts(folders); })
                       .id(std::to_string(std::hash<std::string>()([&folders] {
                           // The hash of this text is the watcher's id. A changed list gives a new
                           // id, hence a new view whose `onAppear` runs again. The newline after
                           // each path keeps neighbours apart: "a", "bc" and "ab", "c" would
                           // otherwise join to the same text.
                           std::string joined;
                           for (const auto& folder : folders) joined += folder + '\n';
                           return joined;
                       }())));
    // Reads as false while there is no hosting side, even if `creating` is set. Writing changes
    // `creating` alone, so dismissing the sheet also clears the request.
    Binding<bool> presented([model] { return model->creating.get() && model->hosting() != nullptr; },
                            [model](bool on) { model->creating.set(on); });
    return ScrollView(ZStack({.alignment = Alignment::topLeading()}, {std::move(column), std::move(watcher)}))
        .background(Rectangle().fill(a.colors.contentBackground))
        .sheet(presented, [model] {
            // Asked for again when the content is built, because the hosting side may have gone
            // since `presented` was read; an empty view stands in then.
            auto hosting = model->hosting();
            return hosting ? hosting->newProjectSheet([model] { model->creating.set(false); }) : View();
        });
}

}  // namespace vexo::workbench
