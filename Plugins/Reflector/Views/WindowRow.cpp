// The picker's window row and application icon.

#include "Views/WindowRow.h"

#include "Mirrors/MirrorServices.h"
#include "Tools/WindowSizes.h"

#include "Kit/AppearanceCenter.h"

#include "Images/EncodedImage.h"
#include "UI/Environment.h"
#include "UI/Image.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

namespace reflector {

using namespace vexo::ui;

// Builds the two small views the picker repeats, one for a window and one for an application's
// icon. Both are put together afresh on each call and keep nothing: the row takes its colours and
// fonts from the environment's theme, the icon comes from the mirror services.
View WindowRow(const vexo::MirrorWindow& window) {
    const vexo::Appearance& theme = env()[vexo::vexoAppearance];
    const bool untitled = window.title.empty();
    return HStack({.spacing = 8},
                  {Symbol("macwindow").foreground(theme.colors.tertiaryText),
                   Text(untitled ? "Untitled" : window.title)
                       .font(theme.type.body.font())
                       .foreground(untitled ? theme.colors.secondaryText : theme.colors.text)
                       .lineLimit(1)
                       .truncationMode(TruncationMode::middle),
                   Spacer(8),
                   Text(sizeText(window.frame.size))
                       .font(theme.type.caption.font())
                       .monospacedDigit()
                       .foreground(theme.colors.tertiaryText)})
        .padding(Edges::vertical, 2)
        .accessibility({.label = window.appName + ", " + (untitled ? "untitled" : window.title)});
}

// A null icon falls through to the symbol, so the caller gets a view either way. The pointer is
// moved into the image, which then shares ownership of the icon.
View AppIcon(MirrorServices& mirrors, std::int32_t pid) {
    if (std::shared_ptr<const vexo::images::EncodedImage> icon = mirrors.appIcon(pid, 32))
        return Image(std::move(icon), ContentMode::fill);
    return Symbol("app");
}

}  // namespace reflector
