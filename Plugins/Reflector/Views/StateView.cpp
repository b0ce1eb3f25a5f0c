// The window tab's background and the layout of its state screens.

#include "Views/StateView.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Environment.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace reflector {

using namespace vexo::ui;

// Draws the fill behind a window tab and the centred column its state screens share. Both take
// their colours from the current theme and stretch to the space they are given.
View MirrorBackground() {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    return Rectangle().fill(theme.colors.contentBackground).frame({.maxWidth = infinity, .maxHeight = infinity});
}

// The message is held to 340 points, so long text wraps into a narrow block in a wide tab.
View StateView(std::string symbol, std::string title, std::string message, std::vector<View> buttons) {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    std::vector<View> items{
        Symbol(std::move(symbol)).font(Font::system(30, FontWeight::light)).foreground(theme.colors.tertiaryText),
        Text(std::move(title)).font(theme.type.emptyTitle.font()).foreground(theme.colors.text),
        Text(std::move(message))
            .font(theme.type.body.font())
            .foreground(theme.colors.secondaryText)
            .multilineTextAlignment(TextAlignment::center)
            .frame({.maxWidth = 340}),
    };
    // With no buttons the row is left out altogether, or its spacing of 10 and padding of 6 would
    // push the text off centre.
    if (!buttons.empty()) items.push_back(HStack({.spacing = 8}, std::move(buttons)).padding(Edges::top, 6));
    return VStack({.spacing = 10}, std::move(items)).padding(24).frame({.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace reflector
