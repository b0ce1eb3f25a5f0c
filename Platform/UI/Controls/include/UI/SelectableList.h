#pragma once

// A selectable list in the sidebar style: rows in a scroll view without a background of its own,
// the selected row on a rounded highlight. Clicking a row selects it. Assistive technologies see a
// list of rows, the selected one marked. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

struct SelectableRow {
    std::string id;
    View content;
};

// The row whose id equals the selection is highlighted; a click writes the row's id.
struct SelectableList {
    std::vector<SelectableRow> rows;
    Binding<std::optional<std::string>> selection;

    SelectableList(std::vector<SelectableRow> rows, Binding<std::optional<std::string>> selection)
        : rows(std::move(rows)), selection(std::move(selection)) {}
    View body() const;
};

}  // namespace vexo::ui
