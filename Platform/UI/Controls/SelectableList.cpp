// The selectable list: each row a plain button over its highlight, the rows in a scrolling column.

#include "UI/SelectableList.h"

#include "UI/Accessibility.h"
#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::ui {

View SelectableList::body() const {
    const std::optional<std::string> chosen = selection.get();
    std::vector<View> items;
    items.reserve(rows.size());
    for (const SelectableRow& row : rows) {
        const bool on = chosen == row.id;
        View face = row.content.padding(Edges::horizontal, 8)
                        .padding(Edges::vertical, 3)
                        .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()})
                        .background(RoundedRectangle(6).fill(on ? Color::system(SystemColor::label).opacity(0.1)
                                                                : Color::system(SystemColor::clear)))
                        .contentShape(Rectangle());
        items.push_back(Button([binding = selection, id = row.id] { binding.set(id); }, std::move(face))
                            .buttonStyle(ButtonStyle::plain())
                            .accessibility({.role = Role::row, .selected = on})
                            .id(row.id));
    }
    return ScrollView(VStack({.alignment = HAlign::leading, .spacing = 1}, std::move(items)).padding(8))
        .accessibility({.role = Role::list});
}

}  // namespace vexo::ui
