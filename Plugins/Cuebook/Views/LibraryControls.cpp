// The plus menu, the library menu, the repository menu and the bar button.

#include "LibraryControls.h"

#include "SectionNames.h"
#include "Views/LibraryState.h"

#include "Library/PromptStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Opening.h"
#include "Kit/PluginScope.h"

#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Keyboard.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <limits>

namespace cuebook {

using namespace vexo::ui;

namespace {

Color secondary() { return Color::system(SystemColor::secondaryLabel); }

// The look NewMenu and BarButton share: the symbol centred in 26 × 24 points on a faint
// rounded fill while hovered.
View barLook(const std::string& symbol, const State<bool>& hover) {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    Shape shape = RoundedRectangle(a.radii.tab);
    return Symbol(symbol)
        .font(Font::system(13))
        .foreground(a.colors.secondaryText)
        .frame({.width = 26, .height = 24})
        .background(shape.fill(a.colors.text.opacity(hover.get() ? 0.07 : 0)))
        .contentShape(shape)
        .onHover([hover](bool inside) { hover.set(inside); });
}

// A caption in a menu: shown, never chosen.
View caption(std::string text) { return Text(std::move(text)).foreground(secondary()).accessibility({.header = true}); }

vexo::rt::Task<void> openCommitSheet(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state,
                                     vexo::UUID library) {
    std::string message = co_await store->suggestedMessage(library);
    state->message.set(std::move(message));
    state->committing.set(library);
}

}  // namespace

View halfDivider() { return Divider().frame({.maxWidth = std::numeric_limits<double>::infinity()}).opacity(0.5); }

View NewMenu::body() const {
    const std::shared_ptr<LibraryState> window = state;
    std::vector<View> items{
        Button("New Prompt", [window] { window->newPrompt(std::nullopt, std::nullopt); })
            .keyboardShortcut(KeyboardShortcut{KeyEquivalent{"n"}, EventModifiers::command}),
        Button("Add Library\u2026", [window] { window->manage(); }),
    };
    const std::vector<PromptLibrary>& libraries = store->libraries.get();
    store->prompts.get();  // the sections below follow the prompts
    if (!libraries.empty()) {
        items.push_back(Divider());
        items.push_back(caption("New Prompt In"));
        for (const PromptLibrary& library : libraries) {
            const vexo::UUID id = library.id;
            items.push_back(Button(library.name, [window, id] { window->newPrompt(id, std::vector<std::string>{}); })
                                .id(id.toString()));
            for (const std::vector<std::string>& section : store->sections(id)) {
                if (section.empty()) continue;
                items.push_back(Button("    " + sectionName(section), [window, id, section] {
                    window->newPrompt(id, section);
                }));
            }
        }
    }
    return Menu("New", barLook("plus", hover), std::move(items)).fixedSize().help("New Prompt (Ctrl+N)").accessibilityLabel("New");
}

View LibraryMenu::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const std::shared_ptr<LibraryState> window = state;
    const std::optional<vexo::UUID>& scope = state->scope.get();
    const std::vector<PromptLibrary>& libraries = store->libraries.get();
    std::optional<PromptLibrary> scoped = scope ? store->library(*scope) : std::nullopt;

    std::vector<View> items{caption("Library"),
                            CheckedItem("All Libraries", !scope, [window] { window->scope.set(std::nullopt); })};
    for (const PromptLibrary& library : libraries) {
        const vexo::UUID id = library.id;
        items.push_back(
            CheckedItem(library.name, scoped && scoped->id == id, [window, id] { window->scope.set(id); }).id(id.toString()));
    }
    items.push_back(Divider());
    items.push_back(Button("Manage Libraries\u2026", [window] { window->manage(); }));

    const std::string name = scoped ? scoped->name : "All Libraries";
    View label = HStack({.spacing = 0}, {Text(name + "  ").font(Font::system(11.5)),
                                         Symbol("chevron.down").font(Font::system(8, FontWeight::semibold))})
                     .lineLimit(1);
    return Menu("Library", std::move(label), std::move(items))
        .fixedSize()
        .foreground(a.colors.secondaryText)
        .padding(Edges::horizontal, 6);
}

void RepoButton::commit() const {
    std::shared_ptr<PromptStore> held = store;
    std::shared_ptr<LibraryState> window = state;
    const vexo::UUID id = library.id;
    store->scope()->task([held, window, id] { return openCommitSheet(held, window, id); });
}

View RepoButton::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const auto& statuses = store->status.get();
    auto found = statuses.find(library.id);
    const RepoStatus status = found == statuses.end() ? RepoStatus{} : found->second;
    const bool busy = store->busy.get().contains(library.id);

    std::vector<View> label;
    if (busy) label.push_back(ProgressView(ControlSize::mini));
    auto count = [&](const char* symbol, std::int64_t value, const char* what) {
        if (value < 1) return;
        label.push_back(HStack({.spacing = 2}, {Symbol(symbol), Text(std::to_string(value))})
                            .help(std::to_string(value) + what));
    };
    count("pencil", status.changed, " uncommitted");
    count("arrow.up", status.ahead, " to push");
    count("arrow.down", status.behind, " to pull");
    if (status.changed == 0 && status.ahead == 0 && status.behind == 0 && !busy)
        label.push_back(Symbol("checkmark").help("Up to date with what was last fetched"));

    const std::shared_ptr<PromptStore> held = store;
    const RepoButton self = *this;
    const vexo::UUID id = library.id;
    const std::filesystem::path folder = library.folder();
    std::vector<View> items{
        caption(status.branch.empty() ? library.name : library.name + " on " + status.branch),
        Button("Pull", [held, id] { held->pull(id); }),
        status.changed != 0 ? Button("Commit and Push\u2026", [self] { self.commit(); })
                            : Button("Push", [held, id] { held->push(id); }).disabled(status.ahead == 0),
        Divider(),
        Button("Reveal in File Manager", [folder] { vexo::openWithDefaultApplication(vexo::URL::fileURL(folder.string())); }),
    };
    return Menu("Repository", HStack({.spacing = 6}, std::move(label)).font(Font::system(11)).monospacedDigit(),
                std::move(items))
        .fixedSize()
        .foreground(a.colors.secondaryText)
        .padding(Edges::horizontal, 6);
}

View BarButton::body() const {
    return Button(action, barLook(symbol, hover)).buttonStyle(ButtonStyle::plain()).help(help).accessibilityLabel(help);
}

}  // namespace cuebook
