#pragma once

// A date picker in the field style: the date and time of day, or only the hour and minute, of a
// moment in this computer's time zone, edited as text. Its label is hidden; assistive technologies
// read it. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include "Base/Dates.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo::ui {

enum class DatePickerComponents : std::uint8_t { hourAndMinute, dateAndHourAndMinute };

// Shows the moment as "HH:MM", or "YYYY-MM-DDTHH:MM" with the date; a text typed in that form
// moves it there (seconds 0; only the hour and minute change for `hourAndMinute`, the day kept),
// any other text is ignored. A local time that the clock skips gives the first one after the gap.
struct DatePicker {
    std::string label;
    Binding<base::Date> selection;
    DatePickerComponents components;

    DatePicker(std::string label, Binding<base::Date> selection, DatePickerComponents components)
        : label(std::move(label)), selection(std::move(selection)), components(components) {}
    View body() const;

    // The field's text of a moment, and the moment a typed text names (from `current`'s day).
    static std::string text(base::Date moment, DatePickerComponents components);
    static std::optional<base::Date> parse(std::string_view text, base::Date current, DatePickerComponents components);
};

}  // namespace vexo::ui
