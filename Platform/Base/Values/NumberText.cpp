// Compact counts, dollar amounts and file sizes through ICU's number formatter.

#include "Base/NumberText.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace vexo::base {

namespace {

// The formatted text, or nothing when ICU reported an error on the way.
std::string numberTextOf(const icu::number::FormattedNumber& formatted, UErrorCode& error) {
    // `error` still carries any failure from the formatting call, in which case toString does
    // nothing; callers need no check in between.
    icu::UnicodeString text = formatted.toString(error);
    if (U_FAILURE(error)) return {};
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string groupedDecimal(std::int64_t value) {
    UErrorCode error = U_ZERO_ERROR;
    icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale::getDefault()).formatInt(value, error);
    std::string text = numberTextOf(formatted, error);
    // Plain digits replace an empty result, so the caller always gets a readable number.
    return text.empty() ? std::to_string(value) : text;
}

std::string compactNumber(std::int64_t value) {
    UErrorCode error = U_ZERO_ERROR;
    // Short notation abbreviates by the locale's rules: in English 1200 becomes "1.2K".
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
    // The locale decides symbol, position and separators; the currency stays USD and the amount is
    // not converted.
    icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale::getDefault()).unit(usd).formatDouble(amount, error);
    return numberTextOf(formatted, error);
}

std::string byteCount(std::int64_t bytes) {
    // Negative sizes share the text for zero, so everything below works with at least 1.
    if (bytes <= 0) return "Zero KB";
    struct Unit {
        const char* name;
        double size;
        int fraction;
    };
    // Units are decimal, 1000 and not 1024, and must stay in ascending order for the search below.
    // Larger ones allow more decimals.
    static constexpr Unit units[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2}};
    UErrorCode error = U_ZERO_ERROR;
    auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault());
    if (bytes < 1000) {
        std::string count = numberTextOf(formatter.formatInt(bytes, error), error);
        return count + (bytes == 1 ? " byte" : " bytes");
    }
    const Unit* unit = &units[0];
    // The last unit that fits wins: 1500000 passes KB and MB and gives "1.5 MB" in English. The
    // choice comes before rounding, so 999999 stays in KB and reads "1,000 KB".
    for (const Unit& larger : units)
        if (static_cast<double>(bytes) >= larger.size) unit = &larger;
    double amount = static_cast<double>(bytes) / unit->size;
    // maxFraction is an upper bound, so trailing zeros vanish: 2000000 gives "2 MB". Only the
    // number follows the locale; the unit name is fixed.
    std::string text = numberTextOf(
        formatter.precision(icu::number::Precision::maxFraction(unit->fraction)).formatDouble(amount, error), error);
    return text + " " + unit->name;
}

}  // namespace vexo::base
