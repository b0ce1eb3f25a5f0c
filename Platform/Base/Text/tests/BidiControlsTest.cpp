// Titles from outside lose their bidirectional controls and keep everything else.

#include "Base/BidiControls.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

// Compares the filtered text with an exact expectation for a table of titles, so a control left in
// and a neighbour taken out by mistake both fail.
TEST(BidiControls, EmbeddingsOverridesAndIsolatesAreTakenOutAndNothingElse) {
    struct Case {
        std::string_view given;
        std::string_view kept;
    };
    // U+2065, U+206A, U+2029 and U+202F border the two removed ranges and must stay; E2 80 is a
    // control's encoding cut after two bytes.
    const Case cases[] = {
        {"Fix \u202Egnp.exe\u202C login", "Fix gnp.exe login"},
        {"\u202A\u202B\u202C\u202D\u202E", ""},
        {"a\u2066b\u2067c\u2068d\u2069e", "abcde"},
        {"\u05E9\u05DC\u05D5\u05DD and \u200F marks \u2014 kept", "\u05E9\u05DC\u05D5\u05DD and \u200F marks \u2014 kept"},
        {"\u2065\u206A\u2029\u202F", "\u2065\u206A\u2029\u202F"},
        {"cut \xE2\x80", "cut \xE2\x80"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutBidiControls(c.given), c.kept) << c.given;
}

}  // namespace
}  // namespace vexo::base
