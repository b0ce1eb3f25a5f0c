// Reading the text of JSON numbers beyond the machine types, strictly to the JSON grammar.

#include "JsonNumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace vexo::base {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

}  // namespace

std::optional<double> readOutOfRangeNumber(std::string_view text) {
    if (!isJsonNumber(text)) return std::nullopt;
    std::string terminated(text);
    // strtod_l overflows to ±HUGE_VAL (infinity) and underflows towards zero, as wanted; the C
    // locale keeps "." the decimal point whatever the process locale is.
    return strtod_l(terminated.c_str(), nullptr, cLocale());
}

}  // namespace vexo::base
