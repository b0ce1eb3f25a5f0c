#pragma once

// The automations index: the page header with the count and the filter tabs, the tools row (project
// scope tabs, search, "New automation"), the rows of the automations in the order they next run,
// and the empty state; plus the confirmation before an automation is deleted, which the detail
// shares. Filter, search and a pending deletion live only as long as the view. Main thread.

#include "Model/Automation.h"
#include "Model/SimpleAutomation.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::clockwork {

class AutomationStore;

enum class AutomationFilter { all, active, paused };

// "All", "Active", "Paused".
std::string_view toString(AutomationFilter filter);
// The exact raw value, else nothing.
std::optional<AutomationFilter> automationFilter(std::string_view text);

// One automation as the index shows it, read once per redraw.
struct IndexedAutomation {
    Automation automation;
    std::optional<SimpleAutomation> simple;
    std::optional<Date> due;
};

struct AutomationIndex {
    std::shared_ptr<AutomationStore> store;
    ui::State<AutomationFilter> filter{AutomationFilter::all};
    ui::State<std::string> query;
    ui::State<bool> searching{false};
    ui::State<bool> searchFocused{false};
    ui::State<std::optional<Automation>> deleting;

    explicit AutomationIndex(std::shared_ptr<AutomationStore> store) : store(std::move(store)) {}

    // The automations listed, in order, each with its simple form and due time read once.
    std::vector<IndexedAutomation> shown(Date now) const;
    ui::View tools() const;
    ui::View empty() const;
    ui::View body() const;
};

// Asks "Delete “name”?" while `target` holds an automation; Delete removes it from the store,
// either way the target goes back to none.
ui::View deleteConfirm(ui::View view, ui::Binding<std::optional<Automation>> target,
                       const std::shared_ptr<AutomationStore>& store);

}  // namespace vexo::clockwork
