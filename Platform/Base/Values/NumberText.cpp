// Compact counts and dollar amounts through ICU's number formatter.

#include "Base/NumberText.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace vexo::base {

namespace {

// The formatted text, or nothing when ICU reported an error on the way.
std::string numberTextOf(const icu::number::FormattedNumber& formatted, UErrorCode& error) {
    icu::UnicodeString text = formatted.toString(error);
    if (U_FAILURE(error)) return {};
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string compactNumber(std::int64_t value) {
    UErrorCode error = U_ZERO_ERROR;
    icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                                                 .notation(icu::number::Notation::compactShort())
                                                 .formatInt(value, error);
    std::string text = numberTextOf(formatted, error);
    return text.empty() ? std::to_string(value) : text;
}

std::string dollars(double amount) {
    UErrorCode error = U_ZERO_ERROR;
    icu::CurrencyUnit usd(u"USD", error);
    if (U_FAILURE(error)) return {};
    icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale::getDefault()).unit(usd).formatDouble(amount, error);
    return numberTextOf(formatted, error);
}

}  // namespace vexo::base
