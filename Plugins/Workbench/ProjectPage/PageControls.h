#pragma once

// The small views of the project page: `CardGroup`, a card around a column of rows (the thread and
// document lists); `ChipLabel`, a pill with a symbol and a short text, hover-tinted; `Chip`, a
// plain button made of a chip label; `RoundButton`, a round symbol button. Each reads the theme
// from `vexoAppearance`. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace vexo::workbench {

struct CardGroup {
    std::vector<ui::View> content;

    explicit CardGroup(std::vector<ui::View> content) : content(std::move(content)) {}
    ui::View body() const;
};

struct ChipLabel {
    std::string symbol;
    std::string title;
    bool warn;
    ui::State<bool> hover{false};

    ChipLabel(std::string symbol, std::string title, bool warn)
        : symbol(std::move(symbol)), title(std::move(title)), warn(warn) {}
    ui::View body() const;
};

struct Chip {
    std::string symbol;
    std::string title;
    bool warn;
    std::string help;
    std::function<void()> action;

    Chip(std::string symbol, std::string title, bool warn, std::string help, std::function<void()> action)
        : symbol(std::move(symbol)), title(std::move(title)), warn(warn), help(std::move(help)), action(std::move(action)) {}
    ui::View body() const;
};

struct RoundButton {
    std::string symbol;
    std::string help;
    std::function<void()> action;

    RoundButton(std::string symbol, std::string help, std::function<void()> action)
        : symbol(std::move(symbol)), help(std::move(help)), action(std::move(action)) {}
    ui::View body() const;
};

// The round symbol in its circle, as round buttons and the header's more menu draw it.
ui::View roundSymbol(const std::string& symbol);
// A row of a card list: a plain button at least 46 points high, 14 points in from the sides, with
// the text colour at 0.035 behind it and an "arrow.up.right" at its end while hovered.
ui::View listRow(ui::View leading, ui::View text, bool hover, std::function<void(bool)> onHover,
                 std::function<void()> action, std::string help);
// The rows with a divider indented 40 points before every row but the first.
std::vector<ui::View> dividedRows(std::vector<ui::View> rows);

}  // namespace vexo::workbench
