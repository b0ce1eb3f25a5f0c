// Tests of the regular-expression wrapper: syntax, options, offsets, replacement, failures.

#include "Base/Regex.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

// Runs small patterns against known texts and compares what is matched, where, and what replaces
// it, then covers patterns that fail to compile or run too long. This helper reduces a list of
// matches to their texts for comparison. The views it returns point into the searched text, not
// into the matches, so the list may be a temporary while the text must live on.
std::vector<std::string_view> texts(const std::vector<RegexMatch>& matches) {
    std::vector<std::string_view> out;
    for (const RegexMatch& match : matches) out.push_back(match.text());
    return out;
}

TEST(Regex, SearchesWithLookAroundAndOptions) {
    struct Case {
        std::string_view pattern;
        RegexOptions options;
        std::string_view text;
        std::optional<std::string_view> found;
    };
    // In the second row the look-behind alone would accept the 2 of "$42", since the character
    // before it is 4 and not a dollar sign. The word boundary rules that out, so the first hit is
    // 7.
    const Case cases[] = {
        {R"((?<=\$)\d+)", {}, "cost 7 or $42", "42"},
        {R"((?<!\$)\b\d+)", {}, "$42 or 7", "7"},
        {R"(\w+(?=\())", {}, "call Read(file)", "Read"},
        {"hello", {}, "HeLLo", std::nullopt},
        {"hello", {.caseInsensitive = true}, "HeLLo", "HeLLo"},
        {"^b$", {}, "a\nb\nc", std::nullopt},
        {"^b$", {.anchorsMatchLines = true}, "a\nb\nc", "b"},
        {"a.b", {}, "a\nb", std::nullopt},
        {"a.b", {.dotMatchesLineSeparators = true}, "a\nb", "a\nb"},
        {R"(\s+$)", {}, "text \t ", " \t "},
        {R"(^[A-Z][A-Za-z]+\()", {}, "Bash(ls)", "Bash("},
        {"(?m)^\\s*developer_instructions\\s*=", {}, "x = 1\n  developer_instructions = \"y\"", "  developer_instructions ="},
        {R"(\p{L}+)", {}, "123 \xC3\xA9t\xC3\xA9!", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Regex regex(c.pattern, c.options);
        auto match = regex.firstMatch(c.text);
        // The text may be read only when there is a match, so a miss is turned into an empty
        // optional to compare with the table.
        EXPECT_EQ(match ? std::optional(match->text()) : std::nullopt, c.found);
        EXPECT_EQ(regex.search(c.text), c.found.has_value());
    }
}

TEST(Regex, ReportsUtf8ByteOffsetsAndGroups) {
    // The second alternative never matches this text, which leaves group 2 without a span.
    Regex regex("w(\xC3\xB6)rld|(x)");
    std::string_view text = "h\xC3\xA9llo w\xC3\xB6rld";
    auto match = regex.firstMatch(text);
    ASSERT_TRUE(match);
    // The accented e takes bytes 1 and 2, which puts the w at byte 7 instead of character 6. The
    // match is 5 characters but 6 bytes long, so it ends at 13.
    EXPECT_EQ(match->span(), (TextSpan{7, 13}));
    EXPECT_EQ(match->groups[1], (TextSpan{8, 10}));
    EXPECT_EQ(match->groups[2], std::nullopt);
    EXPECT_EQ(match->group(1), "\xC3\xB6");
    EXPECT_EQ(match->group(2), "");
    EXPECT_EQ(match->group(9), "");
}

TEST(Regex, FindsAllMatchesIncludingEmptyOnes) {
    EXPECT_EQ(texts(Regex(R"(\d+)").allMatches("a1b22c333")), (std::vector<std::string_view>{"1", "22", "333"}));
    // No x occurs, so the pattern matches empty at offsets 0, 1 and 2, the end of the text
    // included.
    EXPECT_EQ(Regex("x*").allMatches("ab").size(), 3u);
    EXPECT_TRUE(Regex("z").allMatches("abc").empty());

    // Inside the quotes a backslash is consumed together with the character after it, so an
    // escaped quote does not end the match. Group 1 keeps the backslashes as written.
    auto commands = Regex(R"re(cmd:\s*"((?:[^"\\]|\\.)*)")re").allMatches(R"(cmd: "ls -la" cmd:"echo \"hi\"")");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].group(1), "ls -la");
    EXPECT_EQ(commands[1].group(1), R"(echo \"hi\")");
}

TEST(Regex, ReplacesWithTemplates) {
    struct Case {
        std::string_view pattern;
        std::string_view replacement;
        std::string_view text;
        std::string_view all;
        std::string_view first;
    };
    // With a single group in the pattern, "$12" reads as group 1 followed by a literal 2, and a
    // "$" with no digit after it stays as it is. Empty matches are replaced too: "x*" puts a dash
    // before a, before b and at the end.
    const Case cases[] = {
        {R"(\\(.))", "$1", R"(a\ b\\c)", R"(a b\c)", R"(a b\\c)"},
        {R"(\*\*(.+?)\*\*)", "<b>$1</b>", "**a** and **b**", "<b>a</b> and <b>b</b>", "<b>a</b> and **b**"},
        {R"(\[Image #\d+\] ?)", "", "see [Image #1] and [Image #22]", "see and ", "see and [Image #22]"},
        {"(x)?y", "[$1]", "y xy", "[] [x]", "[] xy"},
        {"(a)", "\\$1=$1", "a", "$1=a", "$1=a"},
        {"(a)", "$12", "a", "a2", "a2"},
        {"(a)", "$", "a", "$", "$"},
        {"x*", "-", "ab", "-a-b-", "-ab"},
        {R"(\s+$)", "", "trailing  ", "trailing", "trailing"},
        {"\xC3\xA9", "e", "\xC3\xA9t\xC3\xA9", "ete", "et\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " -> " + std::string(c.replacement));
        Regex regex(c.pattern);
        EXPECT_EQ(regex.replaceAll(c.text, c.replacement), c.all);
        EXPECT_EQ(regex.replaceFirst(c.text, c.replacement), c.first);
    }
}

TEST(Regex, CompileErrorsNameThePattern) {
    // In order: an unclosed group, a look-behind with no upper length, a reversed range, and a
    // minimum above its maximum.
    for (std::string_view pattern : {"(", "(?<=a+)b", "[z-a]", "a{2,1}"}) {
        SCOPED_TRACE(pattern);
        try {
            Regex regex(pattern);
            ADD_FAILURE() << "compiled";
        } catch (const RegexError& error) {
            EXPECT_NE(std::string(error.what()).find(pattern), std::string::npos) << error.what();
        }
    }
    EXPECT_NO_THROW(Regex("(?<=ab{1,3})c"));  // bounded look-behind is fine
}

TEST(Regex, CatastrophicBacktrackingFailsWithinItsLimit) {
    // The "!" keeps "$" from matching after the run of a's, so the engine tries the many ways to
    // split 40 letters between the nested repeats, a number that doubles with each added letter.
    // The limit of 10, far below the default 1000, keeps the three failing calls short.
    Regex regex("(a+)+$", {.timeLimit = 10});
    std::string text(40, 'a');
    text += '!';
    EXPECT_THROW(regex.search(text), RegexError);
    EXPECT_THROW(regex.allMatches(text), RegexError);
    EXPECT_THROW(regex.replaceAll(text, "x"), RegexError);
    // The same compiled expression still serves texts it can handle.
    EXPECT_TRUE(regex.search("aaa"));
}

TEST(Regex, CopiesShareTheCompiledPattern) {
    Regex original(R"(\d)");
    // Copying takes another reference to the same immutable compiled pattern, so either object can
    // be used without affecting the other.
    Regex copy = original;
    EXPECT_EQ(copy.pattern(), R"(\d)");
    EXPECT_EQ(copy.replaceAll("a1", "#"), "a#");
    EXPECT_EQ(original.replaceAll("b2", "#"), "b#");
}

}  // namespace
}  // namespace vexo::base
