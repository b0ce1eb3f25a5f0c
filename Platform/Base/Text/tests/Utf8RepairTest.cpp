// Decoding bytes as UTF-8 with invalid sequences replaced.
#include "Base/Utf8Repair.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

TEST(Utf8Repair, ReplacesEachMaximalInvalidSubpartOnce) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // é € 😀 kept
        {"\xFFok", "\xEF\xBF\xBDok"},                                    // a byte that starts nothing
        {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},                            // a cut sequence is one unit
        {"a\xF0\x9F\x98", "a\xEF\xBF\xBD"},                              // cut at the very end
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                        // overlong: two units
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},        // a surrogate: three
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
        {"\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                        // stray continuation bytes
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},     // NUL is valid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(repairUtf8(c.bytes), c.text);
    }
}

}  // namespace
}  // namespace vexo::base
