#pragma once

// A row-like button of the threads sidebar: a symbol, a title, and a symbol at the trailing end
// while the pointer is over it, on the sidebar's row background. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace vexo::parley {

struct SidebarButton {
    std::string title;
    std::string symbol;
    std::optional<std::string> trailingSymbol;
    bool selected = false;
    double indent = 0;
    bool secondaryText = false;
    std::function<void()> action;
    ui::State<bool> hover{false};

    SidebarButton(std::string title, std::string symbol, std::optional<std::string> trailingSymbol, bool selected,
                  double indent, bool secondaryText, std::function<void()> action)
        : title(std::move(title)), symbol(std::move(symbol)), trailingSymbol(std::move(trailingSymbol)),
          selected(selected), indent(indent), secondaryText(secondaryText), action(std::move(action)) {}

    ui::View body() const;
};

}  // namespace vexo::parley
