// Log pages: a page as the service writes it and the same page in any shape the parser accepts
// decode to the same lines, and a page the parser reads differently from a plain reading (a
// repeated member, a number of another kind) decodes as the parser reads it.

#include "API/LogPage.h"

#include "Kit/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::conveyor {
namespace {

// Feeds small JSON texts to LogPage::decode as bytes and checks the lines, cursor and flags that
// come out. The first two tests build their pages around the same array, so a change to that array
// must be matched by the values the first test spells out. Pages in other shapes are held against
// the plain one member by member, and the remaining tests cover repeated members, input that must
// throw, and a page that is moved.
LogPage decode(std::string_view text) {
    return LogPage::decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Compares the members one at a time and without stopping, so a failure names the member that
// differs and still reports the others.
void expectSame(const LogPage& page, const LogPage& expected) {
    EXPECT_EQ(page.lines, expected.lines);
    EXPECT_EQ(page.next, expected.next);
    EXPECT_EQ(page.more, expected.more);
    EXPECT_EQ(page.truncated, expected.truncated);
}

// Only the array, so a test can put the envelope's members before or after it. The raw strings
// hand the backslashes to the parser as JSON escapes. Between them the lines have a job that is
// named, null and absent.
const std::string plainLines =
    R"([{"job":"build","at":1767225600000,"data":"{\"msg\":\"compiling\",\"level\":\"info\"}"},)"
    R"({"at":-1.5,"job":null,"data":"tab\there \"quoted\" caf\u00e9 \/"},)"
    R"({"data":"","at":18446744073709551615}])";

TEST(LogPages, APageAsTheServiceWritesItReadsToItsLinesTextsAndCursor) {
    const LogPage page = decode(R"({"lines":)" + plainLines + R"(,"next":3,"more":true,"truncated":false})");
    ASSERT_EQ(page.lines.size(), 3u);
    // One level of escapes is gone and no more: the data stays JSON text, not a parsed object.
    EXPECT_EQ(page.lines[0], (LogPage::Line{"build", 1767225600000.0, R"({"msg":"compiling","level":"info"})"}));
    EXPECT_EQ(page.lines[1], (LogPage::Line{std::nullopt, -1.5, "tab\there \"quoted\" caf\u00e9 /"}));
    // 2^64 - 1 has no exact double. The literal here rounds to 2^64, and the decoded number must
    // round the same way.
    EXPECT_EQ(page.lines[2], (LogPage::Line{std::nullopt, 18446744073709551615.0, ""}));
    EXPECT_EQ(page.next, 3);
    EXPECT_TRUE(page.more);
    EXPECT_FALSE(page.truncated);
}

TEST(LogPages, EveryShapeOfThePageTheParserAcceptsGivesTheSameLines) {
    const LogPage plain = decode(R"({"lines":)" + plainLines + R"(,"next":3,"more":true,"truncated":false})");
    const std::string shapes[] = {
        // other members, in the envelope and in lines, with values of every kind
        R"({"lines":)" + plainLines + R"(,"next":3,"more":true,"truncated":false,"extra":{"a":[1,{"b":null}]}})",
        R"({"x":1e400,"lines":)" + plainLines + R"(,"next":3,"more":true,"truncated":false})",
        R"({"lines":[{"job":"build","at":1767225600000,"data":"{\"msg\":\"compiling\",\"level\":\"info\"}","seq":[]},)"
        R"({"at":-1.5,"job":null,"data":"tab\there \"quoted\" caf\u00e9 \/"},)"
        R"({"data":"","at":18446744073709551615}],"next":3,"more":true,"truncated":false})",
        // other orders, white space and escaped keys
        "\n { \"truncated\" : false , \"more\":true,\"next\" :3, \"lines\":" + plainLines + " }\r\n",
        R"({"l\u0069nes":)" + plainLines + R"(,"next":3,"more":true,"truncated":false})",
        // numbers written otherwise
        R"({"lines":[{"job":"build","at":1.767225600000e12,"data":"{\"msg\":\"compiling\",\"level\":\"info\"}"},)"
        R"({"at":-15E-1,"job":null,"data":"tab\there \"quoted\" caf\u00e9 \/"},)"
        R"({"data":"","at":18446744073709551615}],"next":3,"more":true,"truncated":false})",
    };
    for (const std::string& shape : shapes) {
        SCOPED_TRACE(shape);
        expectSame(decode(shape), plain);
    }
}

TEST(LogPages, ARepeatedMemberReadsAsItsFirstAsTheParserHasIt) {
    const LogPage page = decode(R"({"lines":[{"at":1,"data":"a","data":"b","job":"j","job":null}],)"
                                R"("next":3,"next":4,"more":false,"more":true,"truncated":true})");
    ASSERT_EQ(page.lines.size(), 1u);
    // A later null does not clear the job, just as the later "b" does not replace "a".
    EXPECT_EQ(page.lines[0], (LogPage::Line{"j", 1, "a"}));
    EXPECT_EQ(page.next, 3);
    EXPECT_FALSE(page.more);
}

TEST(LogPages, WhatThePlainReadingCannotTakeFailsAsTheParserFailsIt) {
    // In order: a fraction where next needs an integer, 2^63 (one past the largest signed 64-bit
    // value), a second document, a trailing comma, half a surrogate pair, a byte that is not
    // UTF-8, a number in place of a line, and a string in place of a flag. The sixth is no raw
    // string because \xff has to become the byte itself.
    const char* broken[] = {
        R"({"lines":[],"next":9.0,"more":true,"truncated":false})",
        R"({"lines":[],"next":9223372036854775808,"more":true,"truncated":false})",
        R"({"lines":[],"next":9,"more":true,"truncated":false} {})",
        R"({"lines":[],"next":9,"more":true,"truncated":false,})",
        R"({"lines":[{"at":1,"data":"\ud800"}],"next":9,"more":true,"truncated":false})",
        "{\"lines\":[{\"at\":1,\"data\":\"\xff\"}],\"next\":9,\"more\":true,\"truncated\":false}",
        R"({"lines":[7],"next":9,"more":true,"truncated":false})",
        R"({"lines":[{"at":1,"data":"x"}],"next":9,"more":"yes","truncated":false})",
    };
    for (const char* text : broken) EXPECT_THROW(decode(text), DecodingError) << text;
}

TEST(LogPages, APageMovesWithItsTexts) {
    LogPage page = decode(R"({"lines":[{"job":"build","at":1,"data":"one"}],"next":1,"more":false,"truncated":false})");
    const LogPage moved = std::move(page);
    // Filling the moved-from page again must leave the texts that went to the other page
    // untouched.
    page = decode(R"({"lines":[{"job":"test","at":2,"data":"two"}],"next":2,"more":false,"truncated":false})");
    EXPECT_EQ(moved.lines[0], (LogPage::Line{"build", 1, "one"}));
    EXPECT_EQ(page.lines[0], (LogPage::Line{"test", 2, "two"}));
    static_assert(!std::is_copy_constructible_v<LogPage>);
}

}  // namespace
}  // namespace vexo::conveyor
