// The host's toolbar view.

#include "Host/HostToolbarView.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::host {

using namespace ui;

// Builds the toolbar as one row: a gap as wide as the model says, a tab button for each page, the
// leading items, the title, a flexible gap and the trailing items. Sizes and colours come from the
// appearance in the environment, and contents from the shared model, so the view holds no copy of
// either between evaluations. Control goes back through the same model: pressing a page's button
// calls showPage, and currentPage decides which button is drawn as selected.
ui::View HostToolbarView::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const ShellAppearance& shell = theme.shell;
    const AppearanceColors& colors = theme.colors;
    std::vector<View> row;
    // The row's padding and spacing add to this gap: with a width of 70, the first button starts
    // at 10 + 70 + 8 = 88.
    row.push_back(Spacer(0).frame({.width = model->windowControlsWidth.get()}));
    const std::string current = model->currentPage.get();
    for (const ToolbarChrome::Page& page : model->pages.get()) {
        const bool shown = page.id == current;
        // The action runs after body() has returned, so it captures the model pointer and the id
        // by value, not the loop's reference.
        row.push_back(Button([model = model, id = page.id] { model->showPage(id); },
                             Symbol(page.symbol)
                                 .font(Font::system(shell.railSymbolSize))
                                 .foreground(shown ? shell.railSymbolSelected : shell.railSymbol)
                                 .frame({.width = shell.railButtonSize, .height = shell.railButtonSize})
                                 .background(RoundedRectangle(shell.railButtonRadius)
                                                 .fill(shown ? shell.railSelectedFill : Color::clear())))
                          .buttonStyle(ButtonStyle::plain())
                          .accessibility({.label = page.title, .role = Role::tab, .selected = shown})
                          .id(page.id));
    }
    for (const ToolbarChrome::Item& item : model->leadingItems())
        row.push_back(item.view.declarativeView(PluginView::Sizing::fit).accessibilityLabel(item.label).id(item.id));
    row.push_back(Text(model->title.get())
                      .font(Font::system(13, FontWeight::semibold))
                      .foreground(colors.text)
                      .lineLimit(1)
                      .truncationMode(TruncationMode::middle));
    // Takes the spare width, which pushes the trailing items to the right edge.
    row.push_back(Spacer());
    for (const ToolbarChrome::Item& item : model->trailingItems())
        row.push_back(item.view.declarativeView(PluginView::Sizing::fit).accessibilityLabel(item.label).id(item.id));
    return HStack({.alignment = VAlign::center, .spacing = 8}, std::move(row))
        .padding(Edges::horizontal, 10)
        .frame({.height = theme.metrics.toolbarHeight, .maxWidth = std::numeric_limits<double>::infinity()})
        .background(Rectangle().fill(colors.windowBackground))
        .accessibilityContainer("Toolbar");
}

}  // namespace vexo::host
