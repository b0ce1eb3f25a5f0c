// Project tiles with their initial, and the colour submenu.

#include "ProjectTile.h"

#include "ProjectsModel.h"

#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include "Base/Graphemes.h"
#include "Base/TextCase.h"

namespace vexo::workbench {

using namespace ui;

// Cuts by grapheme rather than by byte, so a first character made of several bytes stays whole;
// "vexo" gives "V".
std::string initialOf(std::string_view name) { return base::uppercased(base::graphemePrefix(name, 1)); }

View projectTile(const std::string& name, const Color& tint, ProjectTileStyle style) {
    return RoundedRectangle(style.radius)
        .fill(tint)
        .frame({.width = style.side, .height = style.side})
        .overlay(Text(initialOf(name))
                     .font(Font::system(style.fontSize, FontWeight::semibold, Font::Design::rounded))
                     .foreground(Color::system(SystemColor::white)));
}

View TintMenu::body() const {
    // This read goes through the model's revision, so the check mark follows a tint changed
    // elsewhere in the host.
    ProjectTint current = model->tint(path);
    std::vector<View> items;
    // Each item captures its own tint by value, as the loop variable is gone by the time an item
    // is chosen.
    for (ProjectTint tint : allProjectTints)
        items.push_back(CheckedItem(vexo::name(tint), tint == current, [model = model, path = path, tint] {
            model->setTint(tint, path);
        }));
    return Menu("Colour", std::move(items));
}

}  // namespace vexo::workbench
