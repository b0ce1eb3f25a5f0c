#pragma once

// The automations page's small layout pieces: a section title, an outlined box of rows, one labelled
// row of such a box, and a row of capsule chips that selects one of a few values. Each reads the
// theme from `vexoAppearance` and keeps no state. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace vexo::clockwork {

struct SectionTitle {
    std::string text;

    explicit SectionTitle(std::string text) : text(std::move(text)) {}
    ui::View body() const;
};

// The rows in a column, 13-point text, padded 16 at the sides, on an outline of radius 14.
struct BoxRows {
    std::function<std::vector<ui::View>()> content;

    explicit BoxRows(std::function<std::vector<ui::View>()> content) : content(std::move(content)) {}
    ui::View body() const;
};

// The label, a flexible gap and the control (in the secondary text colour), at least 42 high, then
// a divider unless `divider` is false.
struct BoxRow {
    std::string label;
    bool divider = true;
    std::function<std::vector<ui::View>()> control;

    BoxRow(std::string label, std::function<std::vector<ui::View>()> control, bool divider = true)
        : label(std::move(label)), divider(divider), control(std::move(control)) {}
    ui::View body() const;
};

// One capsule per option in order, titled by its text; the one equal to the selection is chosen and
// marked selected; a click writes its option.
struct Chips {
    ui::Binding<std::string> selection;
    std::vector<std::string> options;

    Chips(ui::Binding<std::string> selection, std::vector<std::string> options)
        : selection(std::move(selection)), options(std::move(options)) {}
    ui::View body() const;
};

// The outline the page draws around boxes and lists: radius 14, 1 point of `text` at opacity 0.09.
ui::View boxOutline();

}  // namespace vexo::clockwork
