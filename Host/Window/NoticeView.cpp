// The notice: what the window tells the person in passing (why a command did nothing, a
// notification), near the top of the window until it goes by itself or is clicked away.

#include "Window/WindowViews.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::host {

using namespace ui;

ui::View NoticeView::body() const {
    const std::string& text = services.state->notice.get();
    if (text.empty()) return View();
    const Appearance& theme = env()[vexoAppearance];
    // The first line leads; a notification's body follows it.
    const std::size_t cut = text.find('\n');
    const std::string lead = text.substr(0, cut);
    const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    View card = VStack({.alignment = HAlign::leading, .spacing = 2},
                       {Text(lead).font(Font::system(13, FontWeight::medium)).foreground(theme.colors.text),
                        rest.empty() ? View() : Text(rest).font(theme.type.small.font()).foreground(theme.colors.secondaryText)})
                    .padding(EdgeInsets{8, 14, 8, 14})
                    // Its own width, so the layer centres it and the window around it keeps its clicks.
                    .fixedSize()
                    .background(RoundedRectangle(theme.radii.control).fill(theme.colors.card))
                    .overlay(RoundedRectangle(theme.radii.control).strokeBorder(theme.colors.panelBorder, 1))
                    .shadow(Color::black().opacity(0.18), 12, 0, 4);
    return Button([state = services.state] { state->notice.set(""); }, std::move(card))
        .buttonStyle(ButtonStyle::plain())
        .help("Dismiss")
        .accessibilityLabel(lead)
        .padding(Edges::top, 64)
        .id(text);
}

}  // namespace vexo::host
