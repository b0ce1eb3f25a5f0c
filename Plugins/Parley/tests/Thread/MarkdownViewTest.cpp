// Replies drawn from markdown, read off rendered trees: list markers, tables in both looks, code
// boxes and their copy button on the manual clock, agent text that stays text, and the equality
// that lets a page skip an unchanged reply.

#include "Markdown/MarkdownView.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"

#include "Runtime/MainLoop.h"
#include "UI/Driver.h"
#include "UI/Services/Pasteboard.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Renders markdown replies under a chosen appearance and checks the resulting nodes, text runs and
// fonts. The appearance travels in the environment values, so a test changes the look by altering
// a copy of the system appearance and passing it to the render helper. Most checks look at a fresh
// tree, while the code box test keeps one tree alive and moves a manual clock under it. The last
// test renders nothing and compares views directly.
EnvironmentValues themed(const Appearance& appearance) {
    EnvironmentValues values;
    values.set(vexoAppearance, appearance);
    return values;
}

Rendered renderReply(const std::string& text, const Appearance& appearance = Appearance::system()) {
    return render(View(MarkdownView(text)), themed(appearance));
}

// The result follows the order of the candidates, not of the tree, and lists a text once however
// often it is drawn. Comparing it therefore proves which texts are present or absent, not where
// they stand.
std::vector<std::string> textsOf(const Rendered& tree, const std::vector<std::string>& candidates) {
    std::vector<std::string> found;
    for (const std::string& text : candidates)
        if (tree.find(byText(text)).exists()) found.push_back(text);
    return found;
}

TEST(MarkdownView, ListsCountFromOneAndBlocksStayApart) {
    // The blank line splits the numbered items into two lists and the dash starts a third. The
    // first list counts 1, 2 and the second restarts at 1, so "1." appears twice and "2." once,
    // while the source's 3, 4 and 7 are dropped.
    auto tree = renderReply("3. a\n4. b\n\n7. c\n- d");
    EXPECT_EQ(tree.findAll(byText("1.")).size(), 2u);
    EXPECT_EQ(tree.findAll(byText("2.")).size(), 1u);
    EXPECT_EQ(textsOf(tree, {"3.", "4.", "7.", "\u2022", "a", "b", "c", "d"}),
              (std::vector<std::string>{"\u2022", "a", "b", "c", "d"}));
    EXPECT_EQ(tree.find(byText("1.")).frames().front().minWidth, 14);

    // An empty reply may render as no children or as a root without text; either form passes.
    EXPECT_TRUE(renderReply("").root().children().empty() || renderReply("").root().text().empty());
}

TEST(MarkdownView, AgentTextStaysTextAndOnlyWebLinksLink) {
    // The HTML tags are kept as literal characters, and the javascript link keeps its label "x"
    // but loses its target.
    auto tree = renderReply("<b>hi</b> [x](javascript:alert(1)) and [site](https://e.x) `code`");
    const Node text = tree.find(byText("<b>hi</b> x and site code"));
    ASSERT_TRUE(text.exists());
    const auto& runs = std::get<TextContent>(text.element().node().content).runs;
    std::vector<std::string> links;
    for (const TextRun& run : runs)
        if (run.link) links.push_back(run.text + " -> " + *run.link);
    EXPECT_EQ(links, std::vector<std::string>{"site -> https://e.x"});
    // The code span comes last in the source, so the last run is the one marked as code. It has no
    // background until the appearance sets a fill.
    EXPECT_TRUE(runs.back().code);
    EXPECT_FALSE(runs.back().background);

    Appearance filled = Appearance::system();
    filled.thread.inlineCodeFill = Color::white(0.2);
    auto withFill = renderReply("*a* `b`", filled);
    const auto& fillRuns = std::get<TextContent>(withFill.find(byText("a b")).element().node().content).runs;
    // The runs are "a", the space and "b", so index 2 is the code span and the one that takes the
    // fill.
    ASSERT_EQ(fillRuns.size(), 3u);
    EXPECT_FALSE(fillRuns[0].background);
    EXPECT_EQ(fillRuns[2].background, Color::white(0.2));
}

TEST(MarkdownView, TablesInBothLooks) {
    // The body row has one cell under two headings, so a short row must still draw. The single
    // divider separates the header from the row.
    auto plain = renderReply("| h1 | h2 |\n|---|---|\n| a |");
    EXPECT_EQ(plain.find(byText("h1")).font().weight, FontWeight::semibold);
    EXPECT_EQ(plain.find(byText("a")).font().weight, FontWeight::regular);
    EXPECT_EQ(plain.findAll(byKind(NodeKind::divider)).size(), 1u);

    Appearance bordered = Appearance::system();
    bordered.thread.tableBorder = Color::rgb(1, 0, 0);
    // One row without a separator line is still drawn as a table, with that row as its header.
    // Setting a border colour replaces the dividers with a frame, whose colour is looked up in the
    // HTML.
    auto framed = renderReply("| only |", bordered);
    EXPECT_EQ(framed.find(byText("only")).font().weight, FontWeight::semibold);
    EXPECT_TRUE(framed.findAll(byKind(NodeKind::divider)).empty());
    EXPECT_NE(framed.html().find("rgba(255,0,0,1)"), std::string::npos);
}

TEST(MarkdownView, CodeBoxCopiesOnlyTheCodeForAMoment) {
    // Time moves only when the test advances it. The loop and its binding are declared before the
    // tree, so they outlive it when the test ends.
    auto clock = std::make_shared<rt::ManualClock>();
    rt::MainLoop loop{clock};
    MainThread::Binding bound(loop);

    auto tree = renderReply("Run:\n```\n  indented()\nline two\n```");
    // Every text of a reply can be selected, its code too.
    EXPECT_TRUE(tree.find(byText("  indented()\nline two")).isTextSelectable());
    EXPECT_TRUE(tree.find(byText("Run:")).isTextSelectable());
    EXPECT_FALSE(tree.find(byText("Copied")).exists());
    ASSERT_TRUE(tree.find(byLabel("Copy code")).tap());
    // The copy keeps the code's indentation and leaves out the fences, the final line break and
    // the "Run:" paragraph.
    EXPECT_EQ(Pasteboard::general().string(), "  indented()\nline two");
    EXPECT_TRUE(tree.find(byText("Copied")).exists());
    EXPECT_TRUE(tree.find(bySymbol("checkmark")).exists());

    // The two steps bracket the delay: the note is still up after 1100 ms and gone after 1300 ms
    // in total. The loop has to run after each advance so that due work takes effect.
    loop.advance(1100ms);
    loop.runUntilIdle();
    EXPECT_TRUE(tree.find(byText("Copied")).exists());
    loop.advance(200ms);
    loop.runUntilIdle();
    EXPECT_FALSE(tree.find(byText("Copied")).exists());
    EXPECT_TRUE(tree.find(bySymbol("doc.on.doc")).exists());

    auto labelled = renderReply("```swift\nlet a = 1\n```");
    EXPECT_TRUE(labelled.find(byText("swift")).exists());
}

TEST(MarkdownView, EqualWhenBlocksAndStreamingAre) {
    EXPECT_EQ(MarkdownView("a\n\nb"), MarkdownView("a\n\nb"));
    // The sources differ by two trailing spaces but parse to the same blocks, so equality goes by
    // the blocks and not by the raw text.
    EXPECT_EQ(MarkdownView("a  \n\nb"), MarkdownView("a\n\nb"));
    // The same text with a different second argument must not be equal, or a page would skip the
    // redraw when that state changes.
    EXPECT_FALSE(MarkdownView("a") == MarkdownView("a", true));
    EXPECT_FALSE(MarkdownView("a") == MarkdownView("b"));
}

}  // namespace
}  // namespace vexo::parley
