// The application's menus.

#include "Window/WindowViews.h"

#include "Window/WindowCommands.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Menus.h"
#include "UI/Views.h"

namespace vexo::host {

using namespace ui;

namespace {

// The hint sits in the trailing place, after the spacer; without one an empty view takes that
// place. A disabled item is still built and listed, so a menu keeps its shape while commands
// switch on and off.
View menuItem(const std::string& title, std::optional<std::string> hint, bool enabled, std::function<void()> action) {
    const Appearance& theme = env()[vexoAppearance];
    return Button(std::move(action), HStack({.alignment = VAlign::center, .spacing = 16},
                                            {Text(title), Spacer(),
                                             hint ? Text(*hint).foreground(theme.colors.secondaryText) : View()}))
        .disabled(!enabled);
}

}  // namespace

ui::View MenuBarView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // The value is dropped on purpose: the read ties this body to changes in the contributions,
    // which the registry calls below don't do.
    services.state->contributions.get();
    std::vector<View> menus;
    auto log = services.log;
    // The order of this list is the order of the menus along the bar.
    for (MenuLocation location : {MenuLocation::file, MenuLocation::edit, MenuLocation::view, MenuLocation::go,
                                  MenuLocation::pane, MenuLocation::window, MenuLocation::help}) {
        std::vector<View> items;
        for (const auto& entry : commandEntries(*services.registry)) {
            const auto* command = entry->contribution.as<Contribution::Command>();
            if (command->menu != location) continue;
            items.push_back(menuItem(command->title, command->key ? std::optional(keyHint(*command->key)) : std::nullopt,
                                     commandIsEnabled(*command), [entry, log] { runCommand(entry, log); })
                                .id(command->id));
        }
        // The pages follow the commands of this menu. The divider goes in without a condition, so
        // this menu is never dropped by the empty check below, even with no commands and no pages.
        if (location == MenuLocation::go) {
            items.push_back(Divider().id("pages"));
            for (const ToolbarChrome::Page& page : services.chrome->toolbar().pages.get())
                items.push_back(menuItem(page.title, std::nullopt, true,
                                         [model = services.chrome->sharedToolbar(), id = page.id] { model->showPage(id); })
                                    .id("page " + page.id));
        }
        if (items.empty()) continue;
        std::string title(toString(location));
        // Shifts the first letter from lower to upper case, as 'f' (102) - 97 + 65 = 70, 'F'. This
        // holds only while toString gives a non-empty name that starts with a lower-case ASCII
        // letter.
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
        menus.push_back(Menu(title, std::move(items)).id(title));
    }
    return HStack({.alignment = VAlign::center, .spacing = 2}, std::move(menus))
        .font(Font::system(12))
        .foreground(theme.colors.text)
        .padding(Edges::horizontal, 6)
        .frame({.height = 24, .maxWidth = infinity, .alignment = Alignment::leading()})
        .background(Rectangle().fill(theme.colors.windowBackground))
        .accessibilityContainer("Menus");
}

}  // namespace vexo::host
