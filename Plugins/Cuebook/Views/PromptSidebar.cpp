// The sidebar's header, list, rows with their context menu, and footer.

#include "PromptSidebar.h"

#include "LibraryControls.h"
#include "LibraryState.h"
#include "PromptActions.h"
#include "SectionNames.h"

#include "Library/PromptSearch.h"
#include "Library/PromptStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Opening.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/SelectableList.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <limits>
#include <set>

namespace cuebook {

using namespace vexo::ui;

namespace {

// Builds the sidebar from the store's prompts and the window's shared state. The list first
// filters prompts by the search text, then by the libraries in scope, and groups what is left into
// a global section followed by sections for each library. Selecting a row goes through the window
// state's select, so the previous prompt is saved and left properly. Deleting from the menu or the
// keyboard only puts the prompt into deleting, and the window asks for confirmation before the
// file moves.
Color systemColor(SystemColor color) { return Color::system(color); }

// Plain prompts break out of the switch and get no symbol; the missing default lets a compiler
// warn when a new kind is not handled.
std::optional<std::string> symbolOf(Prompt::Kind kind) {
    switch (kind) {
    case Prompt::Kind::skill: return "wand.and.stars";
    case Prompt::Kind::global: return "globe";
    case Prompt::Kind::prompt: break;
    }
    return std::nullopt;
}

}  // namespace

View PromptRow(const Prompt& prompt, bool selected) {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    std::vector<View> items;
    // Without a symbol no empty slot is kept, so a plain prompt's title starts at the row's
    // leading edge.
    if (std::optional<std::string> symbol = symbolOf(prompt.kind))
        items.push_back(Symbol(*symbol)
                            .font(Font::system(10.5))
                            .foreground(systemColor(selected ? SystemColor::label : SystemColor::tertiaryLabel))
                            .frame({.width = 14}));
    items.push_back(Text(prompt.title).font(Font::system(12.5)).lineLimit(1).truncationMode(TruncationMode::tail));
    return HStack({.spacing = 6}, std::move(items))
        .padding(Edges::vertical, 2)
        .foreground(selected ? systemColor(SystemColor::label) : a.colors.text)
        .help(prompt.relative);
}

View LibraryHeading(const PromptLibrary& library) {
    return HStack({.spacing = 5}, {Symbol("books.vertical").font(Font::system(10)),
                                   Text(library.name).font(Font::system(11, FontWeight::semibold))})
        .foreground(systemColor(SystemColor::secondaryLabel))
        .padding(Edges::top, 8);
}

std::vector<PromptLibrary> PromptSidebar::shownLibraries() const {
    const std::optional<vexo::UUID>& scope = state->scope.get();
    std::vector<PromptLibrary> shown;
    // No scope means every library passes. The store's order is kept, and it decides the order of
    // the sections in the list.
    for (const PromptLibrary& library : store->libraries.get())
        if (!scope || library.id == *scope) shown.push_back(library);
    return shown;
}

void PromptSidebar::deleteSelected() const {
    const std::optional<std::string>& selected = state->selected();
    if (!selected) return;
    for (const Prompt& prompt : store->prompts.peek()) {
        if (prompt.id() != *selected) continue;
        // Global instructions are found but passed over, so the delete command does nothing on
        // them. The file is not touched here; setting deleting raises the confirmation.
        if (prompt.kind != Prompt::Kind::global) state->deleting.set(prompt);
        return;
    }
}

View PromptSidebar::row(const Prompt& prompt) const {
    const std::shared_ptr<PromptStore> held = store;
    const std::shared_ptr<LibraryState> window = state;
    // A skill or global prompt gives an empty section, not an absent one. newPrompt takes an empty
    // list as the library's top level, whereas nullopt would let it fall back to the selected
    // prompt's section.
    const std::vector<std::string> section =
        prompt.kind == Prompt::Kind::prompt ? prompt.section : std::vector<std::string>{};
    return PromptRow(prompt, state->selected() == prompt.id())
        .contextMenu({
            Button("Copy Text", [prompt] { PromptActions::copy(prompt); }),
            Button("Copy Path",
                   [held, prompt] {
                       if (auto path = held->url(prompt)) PromptActions::copy(path->string());
                   }),
            Button("Reveal in File Manager",
                   [held, prompt] {
                       if (auto path = held->url(prompt)) vexo::revealInFileManager({vexo::URL::fileURL(path->string())});
                   }),
            Divider(),
            Button("New Prompt Here", [window, prompt, section] { window->newPrompt(prompt.library, section); }),
            Button("Move to Trash\u2026", [window, prompt] { window->deleting.set(prompt); })
                .disabled(prompt.kind == Prompt::Kind::global),
        });
}

View PromptSidebar::list() const {
    const std::string query = searchQuery(state->query.get());
    std::vector<Prompt> visible;
    for (const Prompt& prompt : store->prompts.get())
        if (matches(prompt, query)) visible.push_back(prompt);
    const std::vector<PromptLibrary> libraries = shownLibraries();
    // A set of the shown ids lets the global rows be checked against the scope without walking the
    // libraries for each prompt.
    std::set<vexo::UUID> ids;
    for (const PromptLibrary& library : libraries) ids.insert(library.id);

    std::vector<ListSection> sections;
    // Global instructions from all shown libraries share one section at the top, and the loop over
    // the libraries below leaves them out so that no prompt is listed twice.
    std::vector<SelectableRow> global;
    for (const Prompt& prompt : visible)
        if (prompt.kind == Prompt::Kind::global && ids.contains(prompt.library)) global.push_back({prompt.id(), row(prompt)});
    if (!global.empty()) sections.push_back({"global", Text("Global"), std::move(global)});

    for (const PromptLibrary& library : libraries) {
        std::vector<Prompt> mine;
        for (const Prompt& prompt : visible)
            if (prompt.library == library.id && prompt.kind != Prompt::Kind::global) mine.push_back(prompt);
        // A library whose prompts were all filtered out adds nothing, not even its heading.
        if (mine.empty()) continue;
        const std::string key = library.id.toString();
        // Headings appear only when two or more libraries are shown, so narrowing the scope to one
        // removes them. The heading is a row with an empty id, which stands for no prompt.
        if (libraries.size() >= 2) sections.push_back({key, std::nullopt, {{"", LibraryHeading(library)}}});
        for (const auto& [path, prompts] : sectionGroups(mine)) {
            std::vector<SelectableRow> rows;
            for (const Prompt& prompt : prompts) rows.push_back({prompt.id(), row(prompt)});
            // The section id is built from the library and the folder path, not the visible title:
            // folders "a" and "b" give the library's id followed by "/a/b", so equal folder names
            // in two libraries stay apart.
            std::string id = key;
            for (const std::string& folder : path) id += "/" + folder;
            sections.push_back({id, Text(sectionName(path)), std::move(rows)});
        }
    }

    const std::shared_ptr<LibraryState> window = state;
    // The setter calls select instead of writing the value directly, because select is what
    // flushes the editor and names an untitled file on the way out.
    Binding<std::optional<std::string>> selection(
        [window] { return window->selected(); }, [window](std::optional<std::string> id) { window->select(std::move(id)); });
    SelectableList shown(std::move(sections), std::move(selection));
    shown.rowSize = ListRowSize::small;
    const PromptSidebar self = *this;
    shown.onDelete = [self] { self.deleteSelected(); };
    return View(shown).frame({.maxWidth = std::numeric_limits<double>::infinity(),
                              .maxHeight = std::numeric_limits<double>::infinity()});
}

View PromptSidebar::header() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const std::shared_ptr<LibraryState> window = state;
    const std::string& typed = state->query.get();
    // The count in the placeholder covers all prompts in the store, whatever the scope or search.
    std::vector<View> search{
        Symbol("magnifyingglass").foreground(systemColor(SystemColor::tertiaryLabel)),
        TextField("Search " + std::to_string(store->prompts.get().size()) + " prompts",
                  Binding<std::string>([window] { return window->query.get(); },
                                       [window](std::string text) { window->query.set(std::move(text)); }))
            .accessibilityLabel("Search"),
    };
    // The clear button exists only while there is text to clear.
    if (!typed.empty())
        search.push_back(Button([window] { window->query.set(""); },
                                Symbol("xmark.circle.fill").foreground(systemColor(SystemColor::tertiaryLabel)))
                             .buttonStyle(ButtonStyle::borderless())
                             .accessibilityLabel("Clear"));
    // The order of the paddings matters: those before the background lie inside the filled field,
    // and those after it set the field off from the sidebar's edges.
    return VStack({.spacing = 0},
                  {HStack({Spacer(), NewMenu(store, state)})
                       .padding(Edges::trailing, 8)
                       .frame({.height = a.metrics.toolbarHeight}),
                   HStack({.spacing = 5}, std::move(search))
                       .font(Font::system(12))
                       .padding(Edges::horizontal, 8)
                       .padding(Edges::vertical, 4)
                       .background(RoundedRectangle(a.radii.tab).fill(a.colors.controlFill))
                       .padding(Edges::horizontal, 10)
                       .padding(Edges::bottom, 6)});
}

View PromptSidebar::footer() const {
    std::optional<vexo::UUID> current = state->scope.get();
    const std::vector<PromptLibrary>& libraries = store->libraries.get();
    // A sole library counts as chosen even without a scope, so its git button shows at once. With
    // two libraries and no scope, current stays empty and there is no button, as it would not be
    // clear which one it serves.
    if (!current && libraries.size() == 1) current = libraries.front().id;
    std::optional<PromptLibrary> library = current ? store->library(*current) : std::nullopt;
    std::vector<View> items{LibraryMenu(store, state), Spacer()};
    if (library && library->isRepo()) items.push_back(RepoButton(store, state, *library));
    return HStack({.spacing = 2}, std::move(items))
        .padding(Edges::horizontal, 8)
        .padding(Edges::vertical, 6)
        .overlay(halfDivider(), Alignment::top());
}

View PromptSidebar::body() const { return VStack({.spacing = 0}, {header(), list(), footer()}); }

}  // namespace cuebook
