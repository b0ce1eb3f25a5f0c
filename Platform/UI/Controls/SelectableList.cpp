// The selectable list: sections of rows, each selectable row a plain button over its highlight,
// in a scrolling column that takes the move and delete commands.

#include "UI/SelectableList.h"

#include "UI/Accessibility.h"
#include "UI/ButtonStyle.h"
#include "UI/Shape.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <algorithm>
#include <limits>

namespace vexo::ui {

// Turns sections of rows into a scrolling column in which clicks and arrow keys write one optional
// id through the selection binding. This constructor wraps plain rows in a single section without
// a header, so body handles just one shape. On each evaluation body gathers the selectable ids,
// asks steppedSelection for the neighbours of the current one, builds the rows, and then appends
// invisible buttons that carry the keyboard shortcuts.
SelectableList::SelectableList(std::vector<SelectableRow> rows, Binding<std::optional<std::string>> selection)
    : selection(std::move(selection)) {
    sections.push_back(ListSection{"", std::nullopt, std::move(rows)});
}

// Moves by step within ids and stops at both ends. With a, b, c and b selected, 1 gives c and -1
// gives a; from c, 1 gives c again. With nothing selected, or an id that is not in the list, the
// result is the first id whichever way the step goes.
std::optional<std::string> steppedSelection(const std::vector<std::string>& ids, const std::optional<std::string>& selected,
                                            int step) {
    if (ids.empty()) return std::nullopt;
    auto at = selected ? std::find(ids.begin(), ids.end(), *selected) : ids.end();
    if (at == ids.end()) return ids.front();
    // Signed arithmetic lets index 0 with step -1 become -1 and clamp to 0 instead of wrapping
    // round.
    const auto index = std::clamp<std::ptrdiff_t>((at - ids.begin()) + step, 0, static_cast<std::ptrdiff_t>(ids.size()) - 1);
    return ids[static_cast<std::size_t>(index)];
}

View SelectableList::body() const {
    const std::optional<std::string> chosen = selection.get();
    const bool small = rowSize == ListRowSize::small;
    // Ids in display order across all sections, so the arrows cross from one section to the next
    // and pass over rows that have no id.
    std::vector<std::string> ids;
    for (const ListSection& section : sections)
        for (const SelectableRow& row : section.rows)
            if (!row.id.empty()) ids.push_back(row.id);
    // Both targets are fixed for this evaluation; an arrow's button writes its target as it stands
    // and does not step again when pressed.
    const std::optional<std::string> below = steppedSelection(ids, chosen, 1), above = steppedSelection(ids, chosen, -1);
    std::vector<View> groups;
    // Room for the sections and up to three command buttons: down, up and delete.
    groups.reserve(sections.size() + 3);
    for (const ListSection& section : sections) {
        std::vector<View> items;
        if (section.header)
            items.push_back(section.header->font(Font::system(11, FontWeight::semibold))
                                .foreground(Color::system(SystemColor::secondaryLabel))
                                .padding(Edges::horizontal, 8)
                                .padding(Edges::top, groups.empty() ? 2 : 10)
                                .padding(Edges::bottom, 2)
                                .accessibility({.header = true}));
        for (const SelectableRow& row : section.rows) {
            View face = (small ? row.content.font(Font::system(11)) : row.content)
                            .padding(Edges::horizontal, 8)
                            .padding(Edges::vertical, small ? 1 : 3)
                            .frame({.maxWidth = std::numeric_limits<double>::infinity(), .alignment = Alignment::leading()});
            // An empty id marks a row that cannot be selected: it gets no button, highlight or row
            // role.
            if (row.id.empty()) {
                items.push_back(std::move(face));
                continue;
            }
            const bool on = chosen == row.id;
            face = std::move(face)
                       .background(RoundedRectangle(6).fill(on ? Color::system(SystemColor::label).opacity(0.1)
                                                               : Color::system(SystemColor::clear)))
                       .contentShape(Rectangle());
            // The click writes the selection before calling onPick, and captures copies so that it
            // does not depend on the loop's row.
            View button = Button([binding = selection, id = row.id, pick = onPick] {
                              binding.set(id);
                              if (pick) pick(id);
                          },
                                 std::move(face))
                              .buttonStyle(ButtonStyle::plain())
                              .accessibility({.label = row.label, .role = Role::row, .selected = on});
            items.push_back(std::move(button).id(row.id));
        }
        groups.push_back(VStack({.alignment = HAlign::leading, .spacing = 1}, std::move(items)).id(section.id));
    }
    // The arrows press buttons of no size that select the row they lead to (and only select it: a
    // row's own click may do more); at either end they are left to others unless the list keeps them.
    auto keyOnly = [&](KeyEquivalent key, std::optional<std::string> to, const char* id) {
        // At an end steppedSelection returns the selected id itself, which is how the end is
        // recognised: with c chosen from a, b, c, below is c and no down button is added unless
        // keepsEnds is set.
        if (!to || (to == chosen && !keepsEnds)) return;
        groups.push_back(Button([binding = selection, to] { binding.set(to); }, View())
                             .buttonStyle(ButtonStyle::plain())
                             .keyboardShortcut({std::move(key), EventModifiers::none})
                             .frame({.width = 0, .height = 0})
                             .accessibilityHidden(true)
                             .id(id));
    };
    keyOnly(KeyEquivalent::downArrow(), below, "down-command");
    keyOnly(KeyEquivalent::upArrow(), above, "up-command");
    // The Delete key presses a button of no size that runs the delete command.
    if (onDelete)
        groups.push_back(Button(onDelete, View())
                             .buttonStyle(ButtonStyle::plain())
                             .keyboardShortcut({KeyEquivalent::deleteKey(), EventModifiers::none})
                             .frame({.width = 0, .height = 0})
                             .accessibilityHidden(true)
                             .id("delete-command"));
    return ScrollView(VStack({.alignment = HAlign::leading, .spacing = 1}, std::move(groups)).padding(8))
        .accessibility({.role = Role::list});
}

}  // namespace vexo::ui
