#pragma once

// The views of a page's own sidebar: a title header with small icon buttons, selectable rows
// with an icon and a title, section titles and notes, all sized by the theme's
// `shell.pageSidebar` metrics and coloured by its colours. Main thread.

#include "Kit/Export.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace vexo {

// The title on one line, then the trailing content, `headerHeight` high.
struct VEXO_EXPORT PageSidebarHeader {
    std::string title;
    std::function<ui::View()> trailing;

    explicit PageSidebarHeader(std::string title, std::function<ui::View()> trailing = {})
        : title(std::move(title)), trailing(std::move(trailing)) {}
    ui::View body() const;
};

// A square symbol button; `help` is its tooltip and accessibility label.
struct VEXO_EXPORT PageSidebarIconButton {
    std::string symbol;
    std::string help;
    bool active;
    std::function<void()> action;

    PageSidebarIconButton(std::string symbol, std::string help, bool active, std::function<void()> action)
        : symbol(std::move(symbol)), help(std::move(help)), active(active), action(std::move(action)) {}
    ui::View body() const;
};

// A selectable row; the `rowInset` margin beside it takes no hover and no clicks.
struct VEXO_EXPORT PageSidebarRow {
    bool selected;
    std::function<void()> action;
    std::function<ui::View()> label;
    ui::State<bool> hovering{false};

    PageSidebarRow(bool selected, std::function<void()> action, std::function<ui::View()> label)
        : selected(selected), action(std::move(action)), label(std::move(label)) {}
    // A row labelled by PageSidebarRowLabel(title, symbol).
    PageSidebarRow(std::string title, std::optional<std::string> symbol, bool selected, std::function<void()> action);
    ui::View body() const;
};

// An optional symbol in the icon column, then the title on one line, as children of the row's
// stack; it takes the row's colour.
struct VEXO_EXPORT PageSidebarRowLabel {
    std::string title;
    std::optional<std::string> symbol;

    PageSidebarRowLabel(std::string title, std::optional<std::string> symbol)
        : title(std::move(title)), symbol(std::move(symbol)) {}
    ui::View body() const;
};

// A section title; never wraps.
struct VEXO_EXPORT PageSidebarSection {
    std::string title;

    explicit PageSidebarSection(std::string title) : title(std::move(title)) {}
    ui::View body() const;
};

// A note that wraps over as many lines as it needs.
struct VEXO_EXPORT PageSidebarNote {
    std::string text;

    explicit PageSidebarNote(std::string text) : text(std::move(text)) {}
    ui::View body() const;
};

}  // namespace vexo
