// Tests of letter case and trimming.

#include "Base/TextCase.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

TEST(TextCase, MapsLetterCaseOfAnyScript) {
    EXPECT_EQ(lowercased("ReD Ä"), "red ä");
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(capitalized("gpt"), "Gpt");
    EXPECT_EQ(capitalized("extra HIGH élan"), "Extra High Élan");
}

TEST(TextCase, TrimsHorizontalSpaceOrAllWhiteSpace) {
    EXPECT_EQ(trimHorizontalSpace("\t\xC2\xA0 a b \n"), "a b \n");  // a no-break space is a space separator
    EXPECT_EQ(trimWhitespace("\n\t a b \r\n\xE2\x80\xA8"), "a b");
    EXPECT_TRUE(isBlank(" \n\t"));
    EXPECT_FALSE(isBlank(" x "));
    EXPECT_EQ(trimWhitespace("\xFF "), "\xFF");  // an ill-formed byte is no space
}

}  // namespace
}  // namespace vexo::base
