// The preview's Markdown page: the block and inline rules with their gaps, as a table, the
// nesting and backtracking limits that keep hostile files cheap, the one-pass emphasis against the
// patterns it stands for, and the render budget for the whole file.

#include "Markdown/Markdown.h"
#include "Markdown/MarkdownParts.h"

#include "Base/Regex.h"
#include "Markdown/RenderBudget.h"

#include <gtest/gtest.h>

#include <random>
#include <stop_token>
#include <string>

namespace vexo::peephole {
namespace {

// Checks the Markdown renderer by exact HTML, first rule by rule from a table and then on inputs
// built to be deep or long. The nesting tests pin where blocks stop opening and the rest turns
// into text. The emphasis tests cover markers that never close and compare the one-pass matcher
// with regular expressions on random text. The last test passes a render budget and checks that
// output cut short is still well formed.
struct RenderCase {
    std::string markdown;
    std::string html;
};

TEST(MarkdownTest, RendersTheBlockAndInlineRules) {
    const RenderCase cases[] = {
        {"", ""},
        {"\n  \n\n", ""},
        {"# Title", "<h1 id=\"title\">Title</h1>\n"},
        {"####### Seven", "<p>####### Seven</p>\n"},
        {"#hashtag", "<p>#hashtag</p>\n"},
        {"## Learn C#", "<h2 id=\"learn-c\">Learn C</h2>\n"},
        {"#", "<h1 id=\"\"></h1>\n"},
        {"# Hello, World!", "<h1 id=\"hello-world\">Hello, World!</h1>\n"},
        {"# A  B", "<h1 id=\"a--b\">A  B</h1>\n"},
        {"Title\n===", "<h1 id=\"title\">Title</h1>\n"},
        {"Title\n-", "<p>Title\n-</p>\n"},
        {"One\nTwo\n---", "<p>One\nTwo</p>\n<hr>\n"},
        {"* * *\n_ _ _\n-*-", "<hr>\n<hr>\n<p>-*-</p>\n"},
        {"```js\nlet a = 1 < 2;\n```", "<pre><code class=\"language-js\">let a = 1 &lt; 2;</code></pre>\n"},
        {"````\ncode\n```\nafter", "<pre><code class=\"language-`\">code</code></pre>\n<p>after</p>\n"},
        {"```\na\n\nb", "<pre><code>a\n\nb</code></pre>\n"},
        {"- [ ] buy milk", "<ul>\n<li><input type=\"checkbox\" disabled>buy milk</li>\n</ul>\n"},
        {"- [X] done", "<ul>\n<li><input type=\"checkbox\" checked disabled>done</li>\n</ul>\n"},
        {"- [x]", "<ul>\n<li>[x]</li>\n</ul>\n"},
        {"3. three\n4. four", "<ol>\n<li>three</li>\n<li>four</li>\n</ol>\n"},
        {"- a\n  - b", "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n</ul>\n"},
        {"- a\n\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"- a\n\n\n- b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"},
        {"- a\n1. b", "<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>\n"},
        {"> quoted\n> - item\nafter", "<blockquote>\n<p>quoted</p>\n<ul>\n<li>item</li>\n</ul>\n</blockquote>\n<p>after</p>\n"},
        {"text\n<b>bold</b>", "<p>text\n&lt;b&gt;bold&lt;/b&gt;</p>\n"},
        {"<b>bold</b>\nmore\n\nafter", "<b>bold</b>\nmore\n<p>after</p>\n"},
        {"< 3 and <3", "<p>&lt; 3 and &lt;3</p>\n"},
        {"a | b\n:-: | --:\n1 | 2 | 3",
         "<table><thead><tr><th style=\"text-align:center\">a</th><th style=\"text-align:right\">b</th></tr></thead><tbody>\n"
         "<tr><td style=\"text-align:center\">1</td><td style=\"text-align:right\">2</td><td>3</td></tr>\n</tbody></table>\n"},
        {"a | b", "<p>a | b</p>\n"},
        {"`a``", "<p><code>a</code>`</p>\n"},
        {"``a`", "<p>``a`</p>\n"},
        {"`*x*` *y*", "<p><code>*x*</code> <em>y</em></p>\n"},
        {"See https://example.com/x.", "<p>See <a href=\"https://example.com/x\">https://example.com/x</a>.</p>\n"},
        {"(https://a.b/c)", "<p>(https://a.b/c)</p>\n"},
        {"[x](https://a.b)", "<p><a href=\"https://a.b\">x</a></p>\n"},
        {"see <https://a.b/c>", "<p>see <a href=\"https://a.b/c\">https://a.b/c</a></p>\n"},
        {"<https://a.b/c>", "<https://a.b/c>\n"},
        {"![alt](pic.png \"Title\")", "<p><img src=\"pic.png\" alt=\"alt\" title=\"Title\"></p>\n"},
        {"snake_case_name", "<p>snake_case_name</p>\n"},
        {"*word* _other_ __bold__ ~~gone~~", "<p><em>word</em> <em>other</em> <strong>bold</strong> <del>gone</del></p>\n"},
        {"***both***", "<p><strong><em>both</em></strong></p>\n"},
        {"one  \ntwo", "<p>one<br>\ntwo</p>\n"},
        {"a\r\nb", "<p>a\nb</p>\n"},
    };
    for (const RenderCase& c : cases) EXPECT_EQ(Markdown::html(c.markdown), c.html) << c.markdown;
}

std::string repeated(const std::string& piece, std::size_t count) {
    std::string out;
    // The size is known beforehand, so the long inputs below are built without regrowing the
    // string.
    out.reserve(piece.size() * count);
    for (std::size_t k = 0; k < count; ++k) out += piece;
    return out;
}

TEST(MarkdownTest, SixtyFourNestedQuotesRenderInFull) {
    std::string html = Markdown::html(repeated(">", 64) + " x");
    EXPECT_EQ(html, repeated("<blockquote>\n", 64) + "<p>x</p>\n" + repeated("</blockquote>\n", 64));
}

TEST(MarkdownTest, QuotesDeeperThanSixtyFourAreText) {
    // The first 64 markers open quotes; the 65th stays in the text, so the innermost paragraph
    // reads "> x" with its marker escaped.
    EXPECT_EQ(Markdown::html(repeated(">", 65) + " x"),
              repeated("<blockquote>\n", 64) + "<p>&gt; x</p>\n" + repeated("</blockquote>\n", 64));
    // With 100,000 markers, 99,936 are left as text. Nesting that followed the input this far down
    // could exhaust the stack.
    std::string html = Markdown::html(repeated(">", 100'000));
    EXPECT_EQ(html, repeated("<blockquote>\n", 64) + "<p>" + repeated("&gt;", 100'000 - 64) + "</p>\n" +
                        repeated("</blockquote>\n", 64));
}

TEST(MarkdownTest, TenThousandNestedItemsRender) {
    std::string markdown;
    // Each item is indented two spaces more than the one before and so becomes its child. The
    // indents add up to 99,990,000 spaces, which makes the input about 100 MB.
    for (std::size_t level = 0; level < 10'000; ++level) markdown += std::string(2 * level, ' ') + "- item\n";
    std::string html = Markdown::html(markdown);
    // Below the 64th list the remaining lines form one paragraph that keeps its indent relative to
    // that depth, hence the two spaces before the second "- item". A failure prints only the first
    // 2000 characters.
    EXPECT_TRUE(html.starts_with(repeated("<ul>\n<li>item\n", 64) + "<p>- item\n  - item\n")) << html.substr(0, 2000);
    EXPECT_TRUE(html.ends_with(repeated("</li>\n</ul>\n", 64)));
}

TEST(MarkdownTest, RunawayEmphasisLeavesTheTextAsTyped) {
    // A closing star may not follow a space, and every star after the first one does, so none of
    // the 30,000 can close. The bold paragraph after them shows that later text is still
    // formatted.
    std::string line = repeated("*a ", 30'000);
    EXPECT_EQ(Markdown::html(line + "\n\n**b**"), "<p>" + line + "</p>\n<p><strong>b</strong></p>\n");
}

// The file that once held the preview for most of a minute: 1 MB of "*a " in paragraphs of 1.5 KB.
TEST(MarkdownTest, AMegabyteOfUnmatchedMarkersInParagraphsRendersWhole) {
    const std::string paragraph = repeated("*a ", 500);
    const std::string file = repeated(paragraph + "\n\n", 1'000'000 / (paragraph.size() + 2));
    // The output is about 1 MB, well below 4 MiB, and the hour keeps a slow machine from cutting
    // the render, so any cut here is an error.
    markdown::RenderBudget budget({.bytes = 4 << 20, .time = std::chrono::hours(1)});
    const std::string html = Markdown::html(file, budget);
    EXPECT_FALSE(budget.cut());
    EXPECT_EQ(html, repeated("<p>" + paragraph + "</p>\n", 1'000'000 / (paragraph.size() + 2)));
}

// The three emphases that may not touch a word are matched in one pass; on any text they give what
// their patterns give. Texts of the characters that matter to them, drawn at random.
TEST(MarkdownTest, OnePassEmphasisMatchesItsPatterns) {
    // The pattern and its replacement are the reference; the markers describe the same rule to the
    // one-pass matcher. A change to one has to be made in the other.
    struct Case {
        const char* pattern;
        const char* replacement;
        markdownparts::FlankedMarkers markers;
    };
    // The flags mirror the patterns: starsBlock goes with the lookarounds that also refuse a
    // neighbouring star, and innerNotSpace with those that refuse a space just inside the markers.
    // The double underscore has neither.
    const Case cases[] = {
        {R"((?<![\w])__(.+?)__(?![\w]))", "<strong>$1</strong>", {.marker = "__", .openTag = "<strong>", .closeTag = "</strong>"}},
        {R"((?<![\*\w])\*(?!\s)(.+?)(?<!\s)\*(?![\*\w]))", "<em>$1</em>",
         {.marker = "*", .openTag = "<em>", .closeTag = "</em>", .starsBlock = true, .innerNotSpace = true}},
        {R"((?<![\w])_(?!\s)(.+?)(?<!\s)_(?![\w]))", "<em>$1</em>",
         {.marker = "_", .openTag = "<em>", .closeTag = "</em>", .innerNotSpace = true}},
    };
    // Stars and underscores are listed twice so that pairs come up often. The multi-byte entries
    // test what counts as a word character, a space or a line end outside ASCII.
    const std::string pieces[] = {"*", "*", "_", "_", "a", " ", "\n", "\t", "\u00e9", "\u2028", "\u00a0", ".", "1", "\u0301"};
    // A fixed seed gives the same texts on every run, so a mismatch can be repeated.
    std::mt19937 random(77);
    for (const Case& c : cases) {
        const base::Regex pattern(c.pattern);
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            // Between 0 and 13 pieces, so the empty text is tried as well.
            const int length = static_cast<int>(random() % 14);
            for (int k = 0; k < length; ++k) text += pieces[random() % std::size(pieces)];
            ASSERT_EQ(markdownparts::flankedEmphasis(text, c.markers), pattern.replaceAll(text, c.replacement))
                << c.pattern << " on \"" << text << '"';
        }
    }
}

TEST(MarkdownTest, ARenderPastItsBudgetClosesWhatItOpenedAndSaysItIsCut) {
    const std::string file = "# One\n\n> quoted\n> - item\n\nlast\n";
    markdown::RenderBudget roomy;
    EXPECT_EQ(Markdown::html(file, roomy),
              "<h1 id=\"one\">One</h1>\n<blockquote>\n<p>quoted</p>\n<ul>\n<li>item</li>\n</ul>\n</blockquote>\n<p>last</p>\n");
    EXPECT_FALSE(roomy.cut());

    // Bytes: the lines that end within the limit.
    markdown::RenderBudget small({.bytes = 17});
    // The limit counts source bytes: the heading, the blank line and "> quoted" take 6 + 1 + 9 =
    // 16, and the next line would bring the total to 25. The list is left out, yet the open quote
    // still gets its closing tag.
    EXPECT_EQ(Markdown::html(file, small), "<h1 id=\"one\">One</h1>\n<blockquote>\n<p>quoted</p>\n</blockquote>\n");
    EXPECT_TRUE(small.cut());

    // Time: a budget with none left renders nothing more.
    auto clock = std::make_shared<rt::ManualClock>();
    markdown::RenderBudget timed({.time = std::chrono::milliseconds(5)}, clock);
    // Exactly the allowed 5 ms pass, so a budget is spent on reaching its limit and not only
    // beyond it.
    clock->advance(std::chrono::milliseconds(5));
    EXPECT_EQ(Markdown::html(file, timed), "");
    EXPECT_TRUE(timed.cut());

    // A newer render's stop.
    std::stop_source newer;
    markdown::RenderBudget stopped({}, nullptr, newer.get_token());
    // The stop comes after the budget was made, so the budget has to look at its token during the
    // render and not just once at the start.
    newer.request_stop();
    EXPECT_EQ(Markdown::html(file, stopped), "");
    EXPECT_TRUE(stopped.cut());
}

}  // namespace
}  // namespace vexo::peephole
