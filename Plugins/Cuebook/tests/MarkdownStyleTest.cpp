// The editor's Markdown colouring: which characters each rule paints, and which rule wins.

#include "Editor/MarkdownStyle.h"

#include "Kit/AppearanceCenter.h"

#include "UI/EditableTextView.h"

#include <gtest/gtest.h>

#include <string>

namespace cuebook {
namespace {

using vexo::ui::Color;
using vexo::ui::Font;

// Styles short Markdown texts and checks the colour and font that chosen characters end up with.
// The helpers put the text in a fresh view, apply the style and read the attributes of one
// character, found by the first appearance of a piece of text. Rules run one after another over
// the same characters and a later one repaints the colour, so many texts nest one construct in
// another to show which wins. Other tests read the runs themselves, to check where a style starts
// and ends.
class MarkdownStyleTest : public ::testing::Test {
protected:
    // The text styled; what the characters of `part` (its first appearance) carry.
    vexo::ui::TextAttributes at(const std::string& text, const std::string& part, std::size_t offset = 0) {
        vexo::ui::EditableTextView view;
        view.setString(text);
        MarkdownStyle::apply(view, a);
        // The search runs over UTF-16 units because attributes are addressed by them; a byte
        // position would be off after the first character outside ASCII.
        const std::u16string units = view.units();
        const std::size_t found = units.find(vexo::ui::utf16(part));
        EXPECT_NE(found, std::u16string::npos) << part;
        return view.textStorage().attributes(static_cast<std::int64_t>(found + offset));
    }
    Color colour(const std::string& text, const std::string& part, std::size_t offset = 0) {
        return at(text, part, offset).foregroundColor.value_or(Color());
    }
    bool isBold(const std::string& text, const std::string& part, std::size_t offset = 0) {
        return at(text, part, offset).font == MarkdownStyle::bold();
    }

    const vexo::Appearance a = vexo::Appearance::system();
    // Reads the appearance declared just above, so the two must stay in this order: members are
    // initialised as declared.
    const Color dim = vexo::vexoOpacity(a.colors.text, 0.45);
};

TEST_F(MarkdownStyleTest, HeadingsAreYellowAndBoldWholeLines) {
    EXPECT_EQ(colour("## Two\n", "Two"), a.palette.yellow);
    // The heading's marks are painted along with its words.
    EXPECT_TRUE(isBold("## Two\n", "#"));
    // Six marks are the most a heading can have, and a blank must follow them, so neither this
    // line nor the next is one.
    EXPECT_EQ(colour("####### Seven\n", "Seven"), a.colors.text);
    EXPECT_EQ(colour("#Tight\n", "Tight"), a.colors.text);
    // The heading is painted after the inline code, so its yellow replaces the code's cyan.
    EXPECT_EQ(colour("# Title with `code` and [a](b)\n", "code"), a.palette.yellow);
}

TEST_F(MarkdownStyleTest, ListMarkersDimOnlyTheMarker) {
    EXPECT_EQ(colour("* item\n", "*"), dim);
    EXPECT_EQ(colour("* item\n", "item"), a.colors.text);
    // The dimmed marker includes the indent before the number, so even the first blank of the line
    // is dim.
    EXPECT_EQ(colour("  12. item\n", " ", 0), dim);
    EXPECT_EQ(colour("  12. item\n", ". "), dim);
    EXPECT_EQ(colour("  12. item\n", "item"), a.colors.text);
    // An asterisk with no blank after it opens bold text and is not a list marker, so it keeps the
    // text colour.
    EXPECT_EQ(colour("**bold** start\n", "*"), a.colors.text);
    EXPECT_TRUE(isBold("**bold** start\n", "bold"));
}

TEST_F(MarkdownStyleTest, InlineRules) {
    // An asterisk inside the pair keeps the text from being bold.
    EXPECT_FALSE(isBold("a **b*c** d\n", "b"));
    EXPECT_EQ(colour("see [x](y) more)\n", "y"), a.palette.blue);
    // The link ends at the first closing bracket; the later one does not stretch it over more.
    EXPECT_EQ(colour("see [x](y) more)\n", "more"), a.colors.text);
    // Code is painted after links, so a link inside backticks looks like code.
    EXPECT_EQ(colour("a `[x](y)` b\n", "x"), a.palette.cyan);
    EXPECT_EQ(colour("a `b` c\n", "c"), a.colors.text);
}

TEST_F(MarkdownStyleTest, FencesAndFrontMatter) {
    const Color fenced = vexo::vexoOpacity(a.colors.text, 0.75);
    EXPECT_EQ(colour("```\n# Not a heading\n``` tail\nafter\n", "Not"), fenced);
    // The closing line belongs to the fence to its end, including what follows the backticks.
    EXPECT_EQ(colour("```\n# Not a heading\n``` tail\nafter\n", "tail"), fenced);
    EXPECT_EQ(colour("```\n# Not a heading\n``` tail\nafter\n", "after"), a.colors.text);
    // A fence that is not closed paints nothing, so the rest of the text keeps its colour.
    EXPECT_EQ(colour("```\nopen only\n", "open"), a.colors.text);

    const std::string front = "---\nname: **X**\n---\n# Body\n";
    EXPECT_EQ(colour(front, "name"), dim);
    // Front matter changes the colour and leaves the font, so bold text inside it is dim and still
    // bold.
    EXPECT_TRUE(isBold(front, "X"));
    EXPECT_EQ(colour(front, "Body"), a.palette.yellow);
    // A closing line directly after the opening one doesn't count: the block runs on to the next
    // one, with the text between them dim.
    EXPECT_EQ(colour("---\n---\nstill: front\n---\n", "still"), dim);
    // Front matter has to start on the first line; elsewhere the same lines are plain text.
    EXPECT_EQ(colour("x\n---\nname: y\n---\n", "name"), a.colors.text);
}

TEST_F(MarkdownStyleTest, AFirstLineEndingInCarriageReturnOpensNoFrontMatter) {
    // The text view brings every line end to a line feed; the rule itself sees what it is given.
    const std::string text = "---\r\nname: x\n---\n";
    // Works on a bare storage, because a view would turn the carriage return into a line feed and
    // hide the case.
    vexo::ui::TextStorage storage;
    storage.replaceCharacters({0, 0}, vexo::ui::utf16(text), {});
    MarkdownStyle::apply(storage, text, a);
    // A single run means that no rule painted anything: the whole text has the base style.
    EXPECT_EQ(storage.runs().size(), 1u);
}

TEST_F(MarkdownStyleTest, PositionsCountUtf16UnitsAndTypingGetsTheBase) {
    vexo::ui::EditableTextView view;
    // The emoji takes two UTF-16 units, so the first line is 9 units long and the heading starts
    // at 9. The mark in the middle of the first line makes no heading.
    view.setString("😀 é # x\n## Héading 😀 end\n");
    MarkdownStyle::apply(view, a);
    EXPECT_EQ(view.textStorage().attributes(0).foregroundColor, a.colors.text);
    const auto runs = view.textStorage().runs();
    ASSERT_EQ(runs.size(), 3u);  // base, the heading line, its line feed
    EXPECT_EQ(runs[1].range.location, static_cast<std::int64_t>(vexo::ui::utf16("😀 é # x\n").size()));
    EXPECT_EQ(runs[1].range.length, static_cast<std::int64_t>(vexo::ui::utf16("## Héading 😀 end").size()));
    EXPECT_EQ(runs[1].attributes.foregroundColor, a.palette.yellow);
    EXPECT_EQ(view.typingAttributes, MarkdownStyle::base(a));
    EXPECT_EQ(MarkdownStyle::base(a).paragraphStyle->lineSpacing, 3);
}

TEST_F(MarkdownStyleTest, RulesThatMeetAndNestGiveRunsThatCoverTheTextAndDifferFromTheirNeighbours) {
    vexo::ui::EditableTextView view;
    const std::string text = "---\nname: **Ärger** `😀`\n---\n# Tïtle **bold** [a](b)\n- **x**`y`[z](w)\n```\n# no\n```\n";
    view.setString(text);
    MarkdownStyle::apply(view, a);
    const auto runs = view.textStorage().runs();
    // The end of the last run seen. The next run must start exactly there, so a gap or an overlap
    // fails, and the final value must be the length of the text.
    std::int64_t covered = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].range.location, covered) << i;
        covered = runs[i].range.end();
        if (i > 0) {
            // Two neighbours with equal attributes should have been one run.
            EXPECT_NE(runs[i].attributes, runs[i - 1].attributes) << i;
        }
    }
    EXPECT_EQ(covered, view.textStorage().length());
    EXPECT_TRUE(isBold(text, "Ärger"));
    EXPECT_EQ(colour(text, "Ärger"), dim);
    EXPECT_EQ(colour(text, "😀"), dim) << "inside the front matter, which comes last";
    // The brackets are part of the search because a bare a would first be found in the word name.
    EXPECT_EQ(colour(text, "[a]"), a.palette.yellow) << "the heading comes after the link";
    EXPECT_EQ(colour(text, "y`"), a.palette.cyan);
    EXPECT_EQ(colour(text, "[z]"), a.palette.blue);
    EXPECT_TRUE(isBold(text, "x**`"));
    EXPECT_EQ(colour(text, "# no"), vexo::vexoOpacity(a.colors.text, 0.75));
}

}  // namespace
}  // namespace cuebook
