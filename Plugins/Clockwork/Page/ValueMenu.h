#pragma once

// The simple form's two pickers: a menu that shows its choice as plain text with an up-and-down
// chevron and lists the choices with a check mark at the chosen one, and a row of round weekday
// chips in the order of the user's week, of which at least one stays chosen. Neither keeps state.
// Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vexo::clockwork {

// Values are texts (the raw values or tags the form keeps); `title` names each for the person.
struct ValueMenu {
    std::vector<std::string> items;
    std::function<std::string(const std::string&)> title;
    ui::Binding<std::string> selection;

    ValueMenu(std::vector<std::string> items, std::function<std::string(const std::string&)> title,
              ui::Binding<std::string> selection)
        : items(std::move(items)), title(std::move(title)), selection(std::move(selection)) {}
    ui::View body() const;
};

// Weekday numbers 1 = Sunday ... 7 = Saturday.
struct DayChips {
    ui::Binding<std::set<std::int64_t>> days;

    explicit DayChips(ui::Binding<std::set<std::int64_t>> days) : days(std::move(days)) {}
    ui::View body() const;
};

}  // namespace vexo::clockwork
