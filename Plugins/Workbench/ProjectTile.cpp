// Project tiles with their initial, and the colour submenu.

#include "ProjectTile.h"

#include "ProjectsModel.h"

#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vexo::workbench {

using namespace ui;

std::string initialOf(std::string_view name) {
    if (name.empty()) return "";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    std::int32_t at = 0;
    UChar32 c;
    U8_NEXT(bytes, at, static_cast<std::int32_t>(name.size()), c);
    if (c < 0) return std::string(name.substr(0, static_cast<std::size_t>(at)));
    char buffer[4];
    std::int32_t written = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), written, 4, u_toupper(c), failed);
    return std::string(buffer, static_cast<std::size_t>(written));
}

View projectTile(const std::string& name, const Color& tint, ProjectTileStyle style) {
    return RoundedRectangle(style.radius)
        .fill(tint)
        .frame({.width = style.side, .height = style.side})
        .overlay(Text(initialOf(name))
                     .font(Font::system(style.fontSize, FontWeight::semibold, Font::Design::rounded))
                     .foreground(Color::system(SystemColor::white)));
}

View TintMenu::body() const {
    ProjectTint current = model->tint(path);
    std::vector<View> items;
    for (ProjectTint tint : allProjectTints)
        items.push_back(CheckedItem(vexo::name(tint), tint == current, [model = model, path = path, tint] {
            model->setTint(tint, path);
        }));
    return Menu("Colour", std::move(items));
}

}  // namespace vexo::workbench
