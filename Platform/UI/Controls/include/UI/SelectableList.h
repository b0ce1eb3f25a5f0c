#pragma once

// A selectable list in the sidebar style: rows in a scroll view without a background of its own,
// grouped in sections under optional headers, the selected row on a rounded highlight. Clicking a
// row selects it; Up and Down select the row above or below (the first when none is; at either
// end they go on to others, or are kept when `keepsEnds`), and the Delete key runs `onDelete`, when
// those keys reach the list's hosting view unhandled. A row
// without an id is shown but never selected (a heading between sections). Small rows are tighter
// and draw their text smaller. Assistive technologies see a list of rows, the selected one marked,
// and the headers as headers. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

struct SelectableRow {
    std::string id;  // empty: the row cannot be selected
    View content;
    // What assistive technologies read for the row; none: its content.
    std::optional<std::string> label = std::nullopt;
};

struct ListSection {
    std::string id;
    std::optional<View> header;
    std::vector<SelectableRow> rows;
};

enum class ListRowSize : std::uint8_t { small, medium };

// The row whose id equals the selection is highlighted; a click writes the row's id.
struct SelectableList {
    std::vector<ListSection> sections;
    Binding<std::optional<std::string>> selection;
    ListRowSize rowSize = ListRowSize::medium;
    // The delete command (the Delete key); none: the key goes on.
    std::function<void()> onDelete;
    // Runs with a row's id when the row is clicked, after the click selected it (a row that is a
    // button, such as a chooser's); the keys only select. None: a click only selects.
    std::function<void(const std::string&)> onPick;
    // Up at the first row and Down at the last are taken and change nothing (a chooser whose field
    // has the keyboard), rather than left to others.
    bool keepsEnds = false;

    // One section without a header.
    SelectableList(std::vector<SelectableRow> rows, Binding<std::optional<std::string>> selection);
    SelectableList(std::vector<ListSection> sections, Binding<std::optional<std::string>> selection)
        : sections(std::move(sections)), selection(std::move(selection)) {}
    View body() const;
};

// The id a step down (+1) or up (-1) from `selected` lands on among the selectable `ids`: the
// first when nothing shown is selected, the same at either end (no wrapping round); none when
// there is nothing to select.
std::optional<std::string> steppedSelection(const std::vector<std::string>& ids, const std::optional<std::string>& selected,
                                            int step);

}  // namespace vexo::ui
