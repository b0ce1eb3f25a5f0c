// The field-style date picker: a text field of the browser's time or local date-time kind, read and
// written in the local zone.

#include "UI/DatePicker.h"

#include "UI/Accessibility.h"
#include "UI/Views.h"

#include "Base/LocalCalendar.h"

#include <charconv>
#include <cstdio>

namespace vexo::ui {

namespace {

// The digits of text[from, from + count), or nothing.
std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count) {
    // substr would silently shorten a range that runs past the end, so a short text has to be
    // refused here.
    if (from + count > text.size()) return std::nullopt;
    int value = 0;
    for (char c : text.substr(from, count)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Takes exactly five characters on a 24-hour clock: "09:05" gives {9, 5}, "9:05" fails on its
// length and "24:00" on its hour. digits accepts no sign, so only the upper limits need checking.
std::optional<std::pair<int, int>> hourMinute(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    auto hour = digits(text, 0, 2), minute = digits(text, 3, 2);
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    return std::pair{*hour, *minute};
}

}  // namespace

// Writes the same two shapes that parse reads for the same components; change them together.
std::string DatePicker::text(base::Date moment, DatePickerComponents components) {
    base::LocalTime local = base::LocalZone().at(moment);
    char buffer[48];
    if (components == DatePickerComponents::hourAndMinute)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", local.hour, local.minute);
    else
        std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d", static_cast<long long>(local.day.year),
                      local.day.month, local.day.day, local.hour, local.minute);
    return buffer;
}

std::optional<base::Date> DatePicker::parse(std::string_view text, base::Date current, DatePickerComponents components) {
    base::LocalZone zone;
    if (components == DatePickerComponents::hourAndMinute) {
        auto time = hourMinute(text);
        if (!time) return std::nullopt;
        // Only the day comes from the current moment.
        return zone.date(zone.at(current).day, time->first, time->second, 0);
    }
    // The exact length comes first, so the separator positions below can be indexed.
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T') return std::nullopt;
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto time = hourMinute(text.substr(11));
    // The day has just a lower limit here, since its upper one depends on the month and is left to
    // the round trip below.
    if (!year || !month || !day || !time || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    base::CivilDay civil{*year, *month, *day};
    // A day past the month's end (February 30) is no day.
    if (base::civilDay(base::daysSinceEpoch(civil)) != civil) return std::nullopt;
    return zone.date(civil, time->first, time->second, 0);
}

View DatePicker::body() const {
    const DatePickerComponents kind = components;
    // Captures copies, not the picker, and reads the selection at each call, so an edit to the
    // time keeps the day selected at that moment.
    auto field = [selection = selection, kind] {
        return Binding<std::string>([selection, kind] { return text(selection.get(), kind); },
                                    [selection, kind](std::string typed) {
                                        if (auto moment = parse(typed, selection.get(), kind)) selection.set(*moment);
                                    });
    };
    return TextField("", field(), kind == DatePickerComponents::hourAndMinute ? TextFieldKind::time : TextFieldKind::dateTime)
        .fixedSize()
        .accessibilityLabel(label);
}

}  // namespace vexo::ui
