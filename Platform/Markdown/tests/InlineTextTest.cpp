// The inline reader: styles, links and their schemes, whitespace kept, block syntax left alone,
// and deep or unbalanced input read in one pass.

#include "Markdown/InlineText.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::markdown {
namespace {

// Feeds markdown sources to readInline and compares the whole list of runs with one built by small
// helpers that set one style and leave the others at their defaults. Equality covers the text, the
// three flags and the link, so a text split into two runs of the same style fails just as a wrong
// style does. The table tests go through expectRuns; the last two build their input in loops, to
// pass the nesting limit and to try large unbalanced texts.
InlineRun plain(std::string t) { return InlineRun{.text = std::move(t)}; }
InlineRun em(std::string t) { return InlineRun{.text = std::move(t), .emphasis = true}; }
InlineRun strong(std::string t) { return InlineRun{.text = std::move(t), .strong = true}; }
InlineRun code(std::string t) { return InlineRun{.text = std::move(t), .code = true}; }
InlineRun link(std::string t, std::string url) { return InlineRun{.text = std::move(t), .link = std::move(url)}; }

struct InlineCase {
    std::string source;
    InlineText runs;
};

void expectRuns(const std::vector<InlineCase>& cases) {
    for (const InlineCase& c : cases) {
        // The trace names the source of a failing case, and since EXPECT_EQ does not end the test,
        // the later cases still run.
        SCOPED_TRACE(c.source);
        EXPECT_EQ(readInline(c.source), c.runs);
    }
}

TEST(InlineText, KeepsWhitespaceAndBlockSyntax) {
    // The empty source expects no runs at all, which differs from one run with an empty text.
    expectRuns({
        {"", {}},
        {"one\ntwo", {plain("one\ntwo")}},
        {"# not a heading\n- not a list\n> not a quote", {plain("# not a heading\n- not a list\n> not a quote")}},
        {"a   b  \nc", {plain("a   b  \nc")}},
        {"1. item", {plain("1. item")}},
    });
}

TEST(InlineText, EmphasisStrongAndCode) {
    // Three stars set two flags on one run, which no helper builds. Where the marks are uneven,
    // the spare star stays outside the emphasis: "**a*" gives a plain "*" and then an emphasised
    // "a".
    InlineRun both{.text = "c", .emphasis = true, .strong = true};
    expectRuns({
        {"*a* **b** ***c***", {em("a"), plain(" "), strong("b"), plain(" "), both}},
        {"_a_ __b__", {em("a"), plain(" "), strong("b")}},
        {"snake_case_name", {plain("snake_case_name")}},
        {"2 * 3 * 4", {plain("2 * 3 * 4")}},
        {"*a\nb*", {em("a\nb")}},
        {"**a*", {plain("*"), em("a")}},
        {"*a**", {em("a"), plain("*")}},
        {"`x`", {code("x")}},
        {"a `` b`c `` d", {plain("a "), code("b`c"), plain(" d")}},
        {"`open", {plain("`open")}},
        {"`*a*`", {code("*a*")}},
        {"*`a`*", {InlineRun{.text = "a", .emphasis = true, .code = true}}},
        {"\\*not\\* \\` \\q", {plain("*not* ` \\q")}},
        {"line\\\nbreak", {plain("line\nbreak")}},
    });
}

TEST(InlineText, LinksOpenOnlyWebAddresses) {
    // A refused scheme loses its target but keeps its label, and the plain label joins its
    // neighbours: two refused links with a space between them give the single run "x y". Once an
    // inner link has formed, the brackets around it are literal, because links do not nest.
    expectRuns({
        {"[site](https://example.com)", {link("site", "https://example.com")}},
        {"see [*it*](HTTP://a.b/c?d \"title\")!",
         {plain("see "), InlineRun{.text = "it", .emphasis = true, .link = "HTTP://a.b/c?d"}, plain("!")}},
        {"[a](<https://x.y/a b>)", {link("a", "https://x.y/a b")}},
        {"[p](https://x.y/(a)b)", {link("p", "https://x.y/(a)b")}},
        {"[x](javascript:alert(1))", {plain("x")}},
        {"[x](file:///etc/passwd) [y](data:text/html,hi)", {plain("x y")}},
        {"<https://a.b/c>", {link("https://a.b/c", "https://a.b/c")}},
        {"<javascript:alert(1)>", {plain("<javascript:alert(1)>")}},
        {"<b>raw</b> <img src=x onerror=y>", {plain("<b>raw</b> <img src=x onerror=y>")}},
        {"[a [b](http://x) c](http://y)", {plain("[a "), link("b", "http://x"), plain(" c](http://y)")}},
        {"[no link] [also](", {plain("[no link] [also](")}},
        {"[a`](`](http://x)", {link("a", "http://x"), InlineRun{.text = "](", .code = true, .link = "http://x"}}},
        {"[x [y] z](http://w)", {link("x [y] z", "http://w")}},
        {"[x] ]", {plain("[x] ]")}},
        {"[a] [b](http://x)", {plain("[a] "), link("b", "http://x")}},
        {"[c [d](http://x) ] [e](http://y)", {plain("[c "), link("d", "http://x"), plain(" ] "), link("e", "http://y")}},
    });
}

TEST(InlineText, NestingPastTheLimitStaysLiteral) {
    // Two stars make one strong level, so 32 levels use 64 of the 80 stars on each side and leave
    // 16 as text.
    const std::string stars(80, '*');
    const std::string deep = stars + "x" + stars;
    // 40 strong levels: the outer 32 apply, the inner 8 show their marks.
    EXPECT_EQ(readInline(deep), (InlineText{strong(std::string(16, '*') + "x" + std::string(16, '*'))}));

    // 40 single-star levels around a link: the inner 8 and the link show as their source.
    std::string opening, closing, inner, innerClose;
    for (int level = 1; level <= 40; ++level) {
        opening += "*a ";
        closing += " a*";
        // Levels 33 to 40 are past maxNesting, so their stars belong in the expected text.
        if (level > 32) {
            inner += "*a ";
            innerClose += " a*";
        }
    }
    std::string outer, outerClose;
    // The 32 applied levels lose their stars but keep their letters and spaces. Nested emphasis
    // sets the same flag again, so everything is expected as one emphasised run.
    for (int level = 1; level <= 32; ++level) {
        outer += "a ";
        outerClose += " a";
    }
    const InlineText nested = readInline(opening + "[l](http://x)" + closing);
    EXPECT_EQ(nested, InlineText{em(outer + inner + "[l](http://x)" + innerClose + outerClose)});
}

TEST(InlineText, UnbalancedFloodsStayText) {
    for (const std::string& unit : {std::string("*"), std::string("["), std::string("](("), std::string("`"),
                                    std::string("*a"), std::string("[](x"), std::string("_ "), std::string("<http:")}) {
        SCOPED_TRACE(unit);
        std::string flood;
        while (flood.size() < 100000) flood += unit;
        // The exact text is left open and just its bounds are checked: the reader may drop marks
        // but must not add bytes or lose everything. No time is measured here, so a reader that
        // became quadratic would show as a slow test rather than a failed one.
        const std::string shown = plainText(readInline(flood));
        EXPECT_LE(shown.size(), flood.size());
        EXPECT_FALSE(shown.empty());
    }
}

}  // namespace
}  // namespace vexo::markdown
