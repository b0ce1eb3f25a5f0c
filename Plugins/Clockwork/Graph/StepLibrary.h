#pragma once

// The step library: the floating panel a step is added from. A search field ("Add a step") over the
// step kinds that match it, each with its icon in its category's colour, its name and its summary.
// A click on a row, or Return on the highlighted row, picks that kind; the arrows move the
// highlight, the pointer highlights the row it is over, Escape closes. It changes nothing itself:
// `pick` and `close` are the canvas's. Main thread.

#include "Model/NodeKind.h"

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::clockwork {

struct StepLibrary {
    static constexpr double panelWidth = 300;
    static constexpr double listLimit = 300;

    std::function<void(NodeKind)> pick;
    std::function<void()> close;

    ui::State<std::string> search{std::string()};
    ui::State<std::int64_t> index{0};
    ui::State<double> listHeight{listLimit};
    ui::State<bool> searchFocused{false};

    // The kinds whose name or summary holds the search, trimmed of spaces and tabs and in any case,
    // in catalogue order; all of them for an empty search.
    static std::vector<NodeKind> kinds(std::string_view search);

    ui::View body() const;

private:
    ui::View row(NodeKind kind, std::int64_t position, bool highlighted) const;
};

}  // namespace vexo::clockwork
