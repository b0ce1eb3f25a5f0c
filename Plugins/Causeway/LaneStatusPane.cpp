// The lane status pane.

#include "LaneStatusPane.h"

#include "LaneSetup.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginSettings.h"
#include "Kit/URL.h"

#include "Base/UserFolders.h"
#include "UI/Form.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace vexo::causeway {

using namespace ui;

// Builds the settings pane from the model's current state. body puts the text from stateText in a
// row, adds a button while the state is Failed, and sets the text from description below. The pane
// stores neither text, so both are made anew whenever body runs.
std::string LaneStatusPane::stateText(const LaneSetup& setup) {
    return std::visit(
        [](const auto& state) -> std::string {
            using S = std::decay_t<decltype(state)>;
            // The branch is picked at compile time for each alternative, so the last else stands
            // for Failed. A new alternative without a `text` member would stop the build here.
            if constexpr (std::is_same_v<S, LaneSetup::Checking>) return "Checking\u2026";
            else if constexpr (std::is_same_v<S, LaneSetup::Installing>) return "Installing\u2026";
            else if constexpr (std::is_same_v<S, LaneSetup::Installed>)
                return state.version + " \u00B7 " + base::abbreviatingHome(state.path);
            else return "Not installed: " + state.text;
        },
        setup.state().get());
}

std::string LaneStatusPane::description(const std::string& homePage) {
    // No home page is built in: without one, no empty parentheses.
    const std::string host = URL(homePage).host();
    return "In a git repository, agents are told to make each change in its own lane: a copy-on-write worktree whose "
           "notes on the code outlive it" +
           (host.empty() ? std::string() : " (" + host + ")") +
           ". lane is installed if it's missing. Takes effect as sessions start or resume; turn the plugin off to stop.";
}

View LaneStatusPane::body() const {
    const Appearance& a = env()[vexoAppearance];
    // Cutting in the middle keeps both the version at the front and the program's name at the end
    // of a long path.
    std::vector<View> row{Text(stateText(*setup))
                              .foreground(a.colors.secondaryText)
                              .lineLimit(1)
                              .truncationMode(TruncationMode::middle)};
    // The button's closure has its own shared pointer, so the model outlives this pane value for
    // as long as the button exists.
    if (std::holds_alternative<LaneSetup::Failed>(setup->state().get()))
        row.push_back(Button("Install", [setup = setup] { setup->check(true); }));
    const std::string homePage = setup->scope()->settings()->string("homePage").value_or("");
    return VStack({.alignment = HAlign::leading, .spacing = 12},
                  {LabeledContent("lane", HStack({.alignment = VAlign::center, .spacing = 8}, std::move(row))),
                   Text(description(homePage))
                       .font(Font::system(12))
                       .foreground(a.colors.secondaryText)
                       .fixedSize(false, true)});
}

}  // namespace vexo::causeway
