// The "Hello" panel's list.

#include "HelloSidebar.h"

#include "UI/ButtonStyle.h"
#include "UI/Color.h"
#include "UI/SelectableList.h"
#include "UI/Views.h"

namespace vexo::greeter {

using namespace ui;

namespace {

View label(std::string symbol, std::string title) {
    return HStack({.alignment = VAlign::center, .spacing = 6}, {Symbol(std::move(symbol)), Text(std::move(title))});
}

}  // namespace

View HelloSidebar::body() const {
    // Rows without ids are never selected: the list only lays them out in the sidebar's style.
    std::vector<SelectableRow> rows{
        {"", Button(newNote, label("note.text.badge.plus", "New Note")).buttonStyle(ButtonStyle::plain())},
        {"", label("puzzlepiece.extension", "Plugins draw here").foreground(Color::system(SystemColor::secondaryLabel))},
    };
    return SelectableList({ListSection{"hello", Text("Hello"), std::move(rows)}},
                          Binding<std::optional<std::string>>::constant(std::nullopt));
}

}  // namespace vexo::greeter
