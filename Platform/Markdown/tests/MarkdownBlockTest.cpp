// The block grammar of replies: fences, headings, rules, tables, quotes, lists and paragraphs,
// and the cache of whole texts.

#include "Markdown/MarkdownBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::markdown {
namespace {

using B = MarkdownBlock;
using Blocks = std::vector<MarkdownBlock>;
using Items = std::vector<std::string>;

// These builders name the variant alternative each expected block holds, so a case reads as a list
// of blocks. Comparison is by the blocks' own equality: the kind, the text and the order must all
// match.
B paragraph(std::string text) { return B{B::Paragraph{std::move(text)}}; }
B heading(int level, std::string text) { return B{B::Heading{level, std::move(text)}}; }
B bullet(Items items) { return B{B::Bullet{std::move(items)}}; }
B numbered(Items items) { return B{B::Numbered{std::move(items)}}; }
B quote(std::string text) { return B{B::Quote{std::move(text)}}; }
// An absent language and an empty one compare as different, so a fence without a word must be
// expected as std::nullopt, not "".
B code(std::optional<std::string> language, std::string text) { return B{B::Code{std::move(language), std::move(text)}}; }
B table(std::vector<Items> rows) { return B{B::Table{std::move(rows)}}; }
B rule() { return B{B::Rule{}}; }

struct BlockCase {
    // Shown when a case fails, since many of the texts are blank or span several lines.
    std::string name;
    std::string text;
    Blocks blocks;
};

void expectBlocks(const std::vector<BlockCase>& cases) {
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // This overload makes its own default budget, far above these short texts, so no budget
        // note is expected.
        EXPECT_EQ(B::parse(c.text), c.blocks);
    }
}

TEST(MarkdownBlock, BlankTextsHaveNoBlocks) {
    // The no-break space counts as blank here, just like the space and the tab.
    expectBlocks({
        {"empty", "", {}},
        {"blank lines", "\n  \n\t\n\u00a0\n", {}},
    });
}

TEST(MarkdownBlock, FencedCode) {
    // A fence is closed by its own kind of mark, and inside it the lines are kept untrimmed. A
    // closing fence may carry a word: in "```\na\n```js\nb" the third line ends the code, "js" is
    // lost and "b" becomes a paragraph instead of a second code block.
    expectBlocks({
        {"language and two lines", "```swift\nlet a = 1\nlet b = 2\n```", {code("swift", "let a = 1\nlet b = 2")}},
        {"language trimmed", "```  py  \nx\n```", {code("py", "x")}},
        {"no language", "```\nx\n```", {code(std::nullopt, "x")}},
        {"never closed runs to the end", "```\na\n\nb", {code(std::nullopt, "a\n\nb")}},
        {"a fence as the last line", "text\n```", {paragraph("text"), code(std::nullopt, "")}},
        {"backticks do not close tildes", "~~~\n```\nx\n~~~\nafter", {code(std::nullopt, "```\nx"), paragraph("after")}},
        {"tildes do not close backticks", "```\n~~~\n```", {code(std::nullopt, "~~~")}},
        {"indentation and inner blanks kept", "```\n  a\n\n\tb\n```", {code(std::nullopt, "  a\n\n\tb")}},
        {"a fence with a word closes, the word dropped", "```\na\n```js\nb", {code(std::nullopt, "a"), paragraph("b")}},
        {"a fence ends a paragraph", "text\n```\nx\n```", {paragraph("text"), code(std::nullopt, "x")}},
    });
}

TEST(MarkdownBlock, HeadingsAndRules) {
    // A heading needs one to six hashes and then a space; a tab does not do. A rule is exactly
    // three marks, so "----" is text, and hyphens under a paragraph make a rule, not a heading.
    expectBlocks({
        {"level one", "# Title", {heading(1, "Title")}},
        {"extra spaces trimmed", "###   Title   ", {heading(3, "Title")}},
        {"closing hashes stay", "## Title ##", {heading(2, "Title ##")}},
        {"six", "###### six", {heading(6, "six")}},
        {"lone hash", "#", {paragraph("#")}},
        {"hash and word", "#tag", {paragraph("#tag")}},
        {"hash and tab", "#\ttag", {paragraph("#\ttag")}},
        {"seven hashes", "####### seven", {paragraph("####### seven")}},
        {"rule under a paragraph", "text\n---", {paragraph("text"), rule()}},
        {"three forms", "***\n___\n---", {rule(), rule(), rule()}},
        {"four hyphens are text", "----", {paragraph("----")}},
        {"spaced stars are a bullet", "* * *", {bullet({"* *"})}},
        {"heading ends a paragraph", "a\n# H", {paragraph("a"), heading(1, "H")}},
    });
}

TEST(MarkdownBlock, Tables) {
    // A leading pipe is enough to start a table; no separator row is required. Separators and rows
    // of empty cells are dropped after the header, but the first row is kept whatever it holds:
    // "|---|" becomes the header "---", and a lone "|" a header with one empty cell.
    expectBlocks({
        {"header, separator, two rows",
         "| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |",
         {table({{"a", "b"}, {"1", "2"}, {"3", "4"}})}},
        {"later separators dropped", "|a|\n|--|\n|1|\n| --- |\n|2|", {table({{"a"}, {"1"}, {"2"}})}},
        {"no closing pipe", "|a|b\n|c|d|", {table({{"a", "b"}, {"c", "d"}})}},
        {"empty cells row dropped", "|a|b|\n| | |", {table({{"a", "b"}})}},
        {"separator as header", "|---|\n|a|", {table({{"---"}, {"a"}})}},
        {"single pipe", "|", {table({{""}})}},
        {"cells keep their own counts", "|a|b|c|\n|d|", {table({{"a", "b", "c"}, {"d"}})}},
        {"pipes inside code split", "|`a|b`|", {table({{"`a", "b`"}})}},
        {"ends at a non-pipe line", "|a|\ntext", {table({{"a"}}), paragraph("text")}},
        {"ends a paragraph", "text\n|a|", {paragraph("text"), table({{"a"}})}},
    });
}

TEST(MarkdownBlock, Quotes) {
    // One mark and one space after it are removed from each line. The three lines of the first
    // case become "", "text" and "", joined as "\ntext\n".
    expectBlocks({
        {"three lines, the last empty", ">\n> text\n>", {quote("\ntext\n")}},
        {"ends at a line without a mark", "> a\nb", {quote("a"), paragraph("b")}},
        {"a blank line ends it", "> a\n\n> b", {quote("a"), quote("b")}},
        {"second mark stays", ">> nested", {quote("> nested")}},
        {"ends a paragraph", "a\n> b", {paragraph("a"), quote("b")}},
    });
}

TEST(MarkdownBlock, Lists) {
    // Indentation decides between a new item and a continuation. A bullet indented by up to three
    // spaces is an item, while at four spaces it folds into the item before, so "- a\n    - b"
    // gives "a - b". A number under a numbered list is an item even at eight spaces. Markers of
    // the other kind fold when indented by two, and start a new list when not indented.
    expectBlocks({
        {"three markers, one list", "- a\n* b\n+ c", {bullet({"a", "b", "c"})}},
        {"hyphen and text", "-a", {paragraph("-a")}},
        {"lone hyphen", "-", {paragraph("-")}},
        {"hyphen and space", "- ", {bullet({""})}},
        {"item text untrimmed", "-  a ", {bullet({" a "})}},
        {"four-space bullet folds into an item", "- a\n    - b", {bullet({"a - b"})}},
        {"four-space bullet alone", "    - b", {paragraph("- b")}},
        {"two-space bullet is another item", "- a\n  - b\n   - c", {bullet({"a", "b", "c"})}},
        {"numbered under a bullet folds", "- a\n  1. b", {bullet({"a 1. b"})}},
        {"numbered at any indent is an item", "1. a\n        2. b", {numbered({"a", "b"})}},
        {"bullet under a numbered folds", "1. a\n  - b", {numbered({"a - b"})}},
        {"one space never folds", "- a\n text", {bullet({"a"}), paragraph("text")}},
        {"two-space continuation", "- a\n  more", {bullet({"a more"})}},
        {"unindented text ends the list", "- a\ntext", {bullet({"a"}), paragraph("text")}},
        {"blank line splits lists", "- a\n\n- b", {bullet({"a"}), bullet({"b"})}},
        {"dot and parenthesis mix", "1. a\n2) b\n3. c", {numbered({"a", "b", "c"})}},
        {"numbers not kept", "3. a\n4. b", {numbered({"a", "b"})}},
        {"numbered then bullet", "1. a\n- b", {numbered({"a"}), bullet({"b"})}},
        {"four digits, decimals, no space", "1000. a\n1.5 b\n1.b", {paragraph("1000. a\n1.5 b\n1.b")}},
        {"other numerals", "\u0663. three", {numbered({"three"})}},
        {"list ends a paragraph", "text\n- a", {paragraph("text"), bullet({"a"})}},
        {"fence inside a list folds", "- a\n  ```", {bullet({"a ```"})}},
    });
}

TEST(MarkdownBlock, Paragraphs) {
    // The ideographic space U+3000 is trimmed like the no-break space, and the trimmed lines are
    // joined by a line feed, not a space.
    expectBlocks({
        {"lines trimmed and joined", "  a  \n\tb", {paragraph("a\nb")}},
        {"blank line splits", "a\n\nb", {paragraph("a"), paragraph("b")}},
        {"no-break space trimmed, line feed kept apart", "\u00a0a\u3000", {paragraph("a")}},
    });
}

TEST(MarkdownBlock, CacheClearsPastItsLimit) {
    // Holding this pointer keeps the first list alive after the cache is emptied, so its address
    // cannot be reused and the last comparison stays meaningful.
    const auto first = B::cached("cache-test 0");
    // This compares pointers, not contents: an equal pointer shows that the list was served from
    // the cache and not parsed again.
    EXPECT_EQ(B::cached("cache-test 0"), first);
    EXPECT_EQ(*first, Blocks{paragraph("cache-test 0")});
    // The cache is shared by the whole process, so the loop goes by its size and not by a fixed
    // count. From a cache holding just the first text, it adds 300 more and stops at 301.
    for (std::size_t i = 1; B::cacheSizeForTesting() <= B::cacheLimit; ++i) B::cached("cache-test " + std::to_string(i));
    ASSERT_EQ(B::cacheSizeForTesting(), B::cacheLimit + 1);
    // With 301 texts held, the limit of 300 is passed, so this new text empties the cache first
    // and is then the single entry.
    B::cached("cache-test last");
    EXPECT_EQ(B::cacheSizeForTesting(), 1u);
    // The first text went with the rest, so it is parsed again into a new list at another address.
    EXPECT_NE(B::cached("cache-test 0"), first);
}

}  // namespace
}  // namespace vexo::markdown
