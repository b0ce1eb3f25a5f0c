// Tests of canonical composition.

#include "Base/Normalization.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

TEST(Normalization, ComposesCanonicallyAndKeepsLetterCase) {
    struct Case {
        std::string_view text;
        std::string_view composed;
    };
    const Case cases[] = {
        {"Cafe\xCC\x81", "Caf\xC3\xA9"},                   // e + combining acute
        {"CAFE\xCC\x81", "CAF\xC3\x89"},                   // upper case stays upper
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                    // already composed
        {"A\xCC\x8A", "\xC3\x85"},                         // A + ring above
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"},  // Hangul jamo to one syllable
        {"\xE2\x84\xAB", "\xC3\x85"},                      // the angstrom sign is canonically Å
        {"\xEF\xAC\x81", "\xEF\xAC\x81"},                  // the fi ligature is only compatible
        {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},          // no folding
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(composed(c.text), c.composed);
    }
}

}  // namespace
}  // namespace vexo::base
