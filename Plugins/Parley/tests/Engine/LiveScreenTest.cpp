// Tests of reading the reply being written off the agent's screen: the box and spinner, replies
// that start on or above the screen, tool calls, merging scrolled screens, and markdown.

#include "Screen/LiveScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::parley {
namespace {

// Counts characters, not bytes: U+2500 takes three bytes in UTF-8, so a rule of 30 characters is a
// string of 90 bytes.
std::string liveRule(int characters) {
    std::string rule;
    for (int index = 0; index < characters; ++index) rule += "\u2500";
    return rule;
}

// Puts the agent's input box under the body: a rule, the prompt line, a second rule and the hint
// line. The width given here is what the parsed screen reports as its last member, 30 by default.
std::string liveScreenOf(const std::string& body, int width = 30) {
    return body + "\n" + liveRule(width) + "\n\u276F \n" + liveRule(width) + "\n  ? for shortcuts\n";
}

TEST(LiveScreen, ParsesTheReplyBeingWritten) {
    // The reply is expected without its bullet, the two-space indent and the trailing no-break
    // space. The older prompt line above it and the blank lines are not part of it, and the
    // spinner line comes back apart from the text.
    auto screen = LiveScreen::parse(liveScreenOf(
        "\u276F explain the parser\n\n\u23FA The parser reads each record\n  of the file and reports\n  what it skipped.\u00A0\n\n"
        "\u273B Thinking\u2026 (3s \u00B7 esc to interrupt)\n"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(*screen, (LiveScreen{"Thinking\u2026 (3s \u00B7 esc to interrupt)",
                                   {"The parser reads each record", "of the file and reports", "what it skipped."}, true, 30}));
    EXPECT_TRUE(screen->thinking());
}

TEST(LiveScreen, TellsScreensWithoutAReply) {
    struct Case {
        std::string screen;
        std::optional<LiveScreen> expected;
    };
    // The flag after the lines is false just for the third case, where neither a bullet nor a
    // prompt stands above the text. The last two cases give no screen at all: rules of 15
    // characters are too short, and a rule of 30 needs a second long one.
    const Case cases[] = {
        // A tool call runs.
        {liveScreenOf("\u23FA Bash(ls -la)\n  \u23BF  total 0\n"), LiveScreen{std::nullopt, {}, true, 30}},
        // The user's prompt is the last thing above the box.
        {liveScreenOf("\u276F hello"), LiveScreen{std::nullopt, {}, true, 30}},
        // The reply began above the screen.
        {liveScreenOf("  second line\n  third line"), LiveScreen{std::nullopt, {"second line", "third line"}, false, 30}},
        // Rules too short, or one full-width rule only.
        {liveScreenOf("\u23FA Hi", 15), std::nullopt},
        {"\u23FA Hi\n" + liveRule(30) + "\n" + liveRule(10) + "\n", std::nullopt},
    };
    for (const auto& entry : cases) EXPECT_EQ(LiveScreen::parse(entry.screen), entry.expected) << entry.screen;
    EXPECT_TRUE(LiveScreen::isToolHeader("Read 3 files, ran 2 commands (ctrl+o to expand)"));
    EXPECT_TRUE(LiveScreen::isToolHeader("Calling search\u2026"));
    EXPECT_FALSE(LiveScreen::isToolHeader("The parser (mostly) works"));
    // An ellipsis alone does not make a spinner: the same kind of text behind the reply's bullet
    // is refused.
    EXPECT_FALSE(LiveScreen::isSpinner("\u23FA Working\u2026"));
}

TEST(LiveScreen, MergesScrolledScreens) {
    using Lines = std::vector<std::string>;
    const Lines old{"a", "b", "c", "d", "e"};
    // The last three old lines equal the first three new ones, so just "f" is added. The next
    // check shows that one shared line, "e", is enough.
    EXPECT_EQ(LiveScreen::merge(old, {"c", "d", "e", "f"}), (Lines{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(LiveScreen::merge(old, {"e", "f"}), (Lines{"a", "b", "c", "d", "e", "f"}));
    // An empty new screen keeps the old lines, whereas screens that cannot be lined up give no
    // value, so a caller can tell the two apart.
    EXPECT_EQ(LiveScreen::merge(old, {}), old);
    // The new lines do contain "c", but they start with blank ones that the old lines lack, and
    // that is no overlap to join at.
    EXPECT_FALSE(LiveScreen::merge(old, {"", " ", "", "c"}));
    EXPECT_FALSE(LiveScreen::merge(old, {"x", "y"}));
}

TEST(LiveScreen, TurnsTheDrawingBackIntoMarkdown) {
    // The drawn borders go. The rule under the first row becomes the markdown separator, and the
    // later rule between the two data rows leaves no line behind.
    const std::vector<std::string> table{
        "\u250C\u2500\u2500\u2500\u252C\u2500\u2500\u2500\u252C\u2500\u2500\u2500\u2510", "\u2502 A \u2502 B \u2502 C \u2502",
        "\u251C\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u2524", "\u2502 1 \u2502 2 \u2502 3 \u2502",
        "\u251C\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u2524", "\u2502 4 \u2502 5 \u2502 6 \u2502",
        "\u2514\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2518"};
    EXPECT_EQ(LiveScreen::markdown(table, 30), "| A | B | C |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |");

    // At width 30 the first line has 28 characters and "terminal" would not have fitted (28 + 1 +
    // 8 = 37), so the two are joined. "Short one." has 10 and "Not" would have fitted, so that
    // break is kept. The line before the list also has 28 characters, yet a list item or a heading
    // stays on its own line.
    const std::vector<std::string> prose{"This line was wrapped by the", "terminal here.", "Short one.", "Not joined.",
                                         "A list follows here at width", "- item one", "# Heading"};
    EXPECT_EQ(LiveScreen::markdown(prose, 30),
              "This line was wrapped by the terminal here.\nShort one.\nNot joined.\nA list follows here at width\n"
              "- item one\n# Heading");
}

}  // namespace
}  // namespace vexo::parley
