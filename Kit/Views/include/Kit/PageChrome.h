#pragma once

// A page's title block and its furniture: `PageHeader` (display title, count, filter tabs and
// trailing buttons), `PageFilterTabs` (one tab per filter, selected by exact text) and
// `PageHeaderButton` (a square symbol button). Drawn from the theme. Main thread.

#include "Kit/Export.h"

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

struct VEXO_EXPORT PageFilterTabs {
    std::vector<std::string> filters;  // no two equal
    ui::Binding<std::string> selection;

    PageFilterTabs(std::vector<std::string> filters, ui::Binding<std::string> selection)
        : filters(std::move(filters)), selection(std::move(selection)) {}
    ui::View body() const;
};

struct VEXO_EXPORT PageHeader {
    // The width at which pages cap their content column.
    static constexpr double maxWidth = 960;

    std::string title;
    std::optional<std::int64_t> count;  // shown from 1
    std::vector<std::string> filters;
    ui::Binding<std::string> filter;
    std::function<ui::View()> trailing;

    PageHeader(std::string title, std::optional<std::int64_t> count, std::vector<std::string> filters,
               ui::Binding<std::string> filter, std::function<ui::View()> trailing = {})
        : title(std::move(title)), count(count), filters(std::move(filters)), filter(std::move(filter)),
          trailing(std::move(trailing)) {}
    ui::View body() const;
};

struct VEXO_EXPORT PageHeaderButton {
    std::string symbol;
    std::string help;
    bool isOn;
    std::function<void()> action;
    ui::State<bool> hover{false};

    PageHeaderButton(std::string symbol, std::string help, bool isOn, std::function<void()> action)
        : symbol(std::move(symbol)), help(std::move(help)), isOn(isOn), action(std::move(action)) {}
    ui::View body() const;
};

}  // namespace vexo
