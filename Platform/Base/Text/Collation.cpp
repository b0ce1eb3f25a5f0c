// Name orders through ICU collation with the user's locale.

#include "Base/Collation.h"

#include <unicode/coll.h>

#include "IcuSupport.h"

namespace vexo::base {

namespace {

using namespace icu_support;

// Orders names by the rules of the user's locale, using three collators kept per thread.
// compareStandard goes from coarse to fine, first ignoring case, then counting it, then comparing
// bytes, so only identical texts come out equal. compareCaseInsensitive makes a single pass and
// may call different texts equivalent. Failures of ICU surface as exceptions from check.
struct Collators {
    std::unique_ptr<icu::Collator> numericSecondary;  // case-insensitive, digits by value
    std::unique_ptr<icu::Collator> numericTertiary;   // the same, letter case counts
    std::unique_ptr<icu::Collator> plainSecondary;    // case-insensitive, digits as characters
};

std::unique_ptr<icu::Collator> makeCollator(icu::Collator::ECollationStrength strength, bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(userLocale(), status));
    check(status, "create a collator");
    collator->setStrength(strength);
    // By value "file2" sorts before "file10"; as characters "file10" comes first, because '1' is
    // less than '2'.
    collator->setAttribute(UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, status);
    check(status, "set numeric collation");
    return collator;
}

// Collators are not shared between threads: each thread makes its own on first use.
Collators& collators() {
    // The initialisers are matched to the fields by position, so their order must follow the
    // struct.
    thread_local Collators made{makeCollator(icu::Collator::SECONDARY, true),
                                makeCollator(icu::Collator::TERTIARY, true),
                                makeCollator(icu::Collator::SECONDARY, false)};
    return made;
}

int compareWith(icu::Collator& collator, std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        collator.compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                             icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    check(status, "compare two texts");
    return result;
}

}  // namespace

std::strong_ordering compareStandard(std::string_view a, std::string_view b) {
    Collators& c = collators();
    int result = compareWith(*c.numericSecondary, a, b);
    if (result == 0) result = compareWith(*c.numericTertiary, a, b);
    if (result != 0) return result < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    // Numeric collation ignores leading zeros, so "a02" and "a2" tie in both passes; the bytes
    // then put "a02" first.
    return a <=> b;
}

std::weak_ordering compareCaseInsensitive(std::string_view a, std::string_view b) {
    int result = compareWith(*collators().plainSecondary, a, b);
    if (result < 0) return std::weak_ordering::less;
    if (result > 0) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}  // namespace vexo::base
