// Drawing a thread's error line.

#include "Bubbles/ErrorBanner.h"

#include "Chat/Chat.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Draws the banner's own copy of the error text, while its button clears the error on the chat,
// not this string.
View ErrorBanner::body() const {
    const Appearance& a = env()[vexoAppearance];
    // The button's closure holds this pointer rather than the banner, so it keeps the chat alive
    // and doesn't depend on the banner value lasting.
    const std::shared_ptr<Chat> target = chat;
    return HStack({.alignment = VAlign::firstTextBaseline, .spacing = 6},
                  {
                      Symbol("exclamationmark.triangle.fill").foreground(a.colors.warning),
                      Text(error).font(Font::system(a.type.small.size)).foreground(a.colors.secondaryText).lineLimit(3),
                      Spacer(),
                      Button([target] { target->error.set(std::nullopt); }, Symbol("xmark").foreground(a.colors.secondaryText))
                          .buttonStyle(ButtonStyle::plain())
                          .accessibilityLabel("Dismiss"),
                  });
}

}  // namespace vexo::parley
