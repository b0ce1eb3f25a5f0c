// The welcome's views drawn headless: the wrapping row, the chips, the page's sections per step,
// its footer and scrolls, the install command's copy button and the starter cards.

#include "WelcomeFixture.h"

#include "Views/Actions.h"
#include "Views/Conversation.h"
#include "Views/Inputs.h"
#include "Views/WelcomeView.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Pasteboard.h"

#include "UI/Driver.h"
#include "UI/Views.h"

namespace vexo::doorstep::testing {
namespace {

using namespace ui;

// Renders views without a window, looks nodes up by text, symbol, kind or id, and drives them with
// taps, hovers, keys and scrolls. Small views are tested alone with callbacks that count or
// collect, while the page is drawn from a WelcomeFixture model, so a tap changes the model and the
// next look-up sees the new page. Delayed scrolls happen when the test advances the manual loop.
// The three 40 by 20 boxes made here give the wrapping test its round numbers.
View boxes() {
    std::vector<View> children;
    for (int i = 0; i < 3; ++i) children.push_back(Rectangle().fill(Color::black()).frame({.width = 40, .height = 20}));
    return FlowRow(std::move(children));
}

TEST(FlowRow, WrapsAChildThatWouldPassTheWidth) {
    struct Case {
        double width;  // 0: unspecified
        Size size;
    };
    // Three boxes of 40 with two gaps of 8 need 136, so 136 still fits on one line. At 135 the
    // third box wraps: 40 + 8 + 40 = 88 wide and 20 + 8 + 20 = 48 high. At width 1 each box gets
    // its own line even though it is too wide, 3 * 20 + 2 * 8 = 76 high. With no width given
    // nothing wraps.
    for (const Case& c : {Case{136, {136, 20}}, Case{135, {88, 48}}, Case{1, {40, 76}}, Case{0, {136, 20}}}) {
        SCOPED_TRACE(c.width);
        Rendered tree = render(boxes(), {}, {c.width, c.width ? 500.0 : 0.0});
        EXPECT_EQ(tree.find(byKind(NodeKind::stack)).idealSize(), c.size);
    }
    // With no children there are no gaps to count either, so the size is zero and not negative.
    EXPECT_EQ(render(FlowRow({}), {}, {100, 100}).find(byKind(NodeKind::stack)).idealSize(), (Size{0, 0}));
}

TEST(ChipButton, ADisabledHoveredPrimaryChipIsFaintAndIgnoresPresses) {
    int presses = 0;
    Rendered tree = render(
        [&] { return View(ChipButton{.title = "Continue", .primary = true, .action = [&] { ++presses; }}).disabled(true); });
    Node chip = tree.find(byText("Continue"));
    // Hovering comes before the fill is read, so a hover look that won over the disabled one would
    // show in the opacity.
    chip.hover();
    Node fill = chip.backgrounds().at(0);
    EXPECT_DOUBLE_EQ(fill.opacity(), 0.35);
    chip.tap();
    EXPECT_EQ(presses, 0);
}

TEST(ChipButton, APlainChipPicksItsOption) {
    std::vector<std::string> picked;
    Rendered tree = render([&] { return Chips({"Design", "Writing"}, [&](const std::string& o) { picked.push_back(o); }); });
    tree.find(byText("Writing")).tap();
    EXPECT_EQ(picked, std::vector<std::string>{"Writing"});
}

TEST(InstallCommand, CopyLeavesTheCommandOnceOnThePasteboard) {
    Rendered tree = render([] { return View(InstallCommand{"curl x | bash"}); });
    EXPECT_TRUE(tree.find(byText("curl x | bash")).isTextSelectable()) << "the command can also be selected";
    tree.find(byText("Copy")).tap();
    // The first tap has changed the label, so the same button is now found as "Copied". A second
    // copy must replace the first on the pasteboard and not add another item.
    tree.find(byText("Copied")).tap();
    EXPECT_EQ(Pasteboard::general().items().size(), 1u);
    EXPECT_EQ(Pasteboard::general().string(), "curl x | bash");
    EXPECT_TRUE(tree.find(byText("Copied")).exists());
}

TEST(StarterCard, ItsTooltipIsThePrompt) {
    int presses = 0;
    Starter starter{"book.closed", "Write a README", "Document this project", "Write a README for this project."};
    Rendered tree = render([&] { return View(StarterCard{starter, [&] { ++presses; }}); });
    // The tooltip is the starter's last field, the full prompt, not the title the card is found
    // by.
    EXPECT_EQ(tree.find(byText("Write a README")).help(), "Write a README for this project.");
    tree.find(byText("Write a README")).tap();
    EXPECT_EQ(presses, 1);
}

TEST_F(WelcomeFixture, TypingAPatternDoesNotListThePatternsAgain) {
    std::filesystem::create_directories(home.path() / "three/a");
    std::filesystem::create_directories(home.path() / "three/b");
    std::filesystem::create_directories(home.path() / "three/c");
    auto model = makeModel();
    // HOME points at the scratch folder, so the pattern matches the three folders just created.
    model->setPatterns({"~/three/*"});
    Rendered tree = render([model] { return View(PatternEditor{model}); });
    EXPECT_TRUE(tree.find(byText("3 projects")).exists());
    // Created after the row was drawn: if typing listed the folders again, the row would now count
    // four projects.
    std::filesystem::create_directories(home.path() / "three/d");
    tree.find(byKind(NodeKind::textField)).setText("~/repos/work/*");
    EXPECT_EQ(model->patternDraft(), "~/repos/work/*");
    EXPECT_TRUE(tree.find(byText("3 projects")).exists());  // the row was kept as it was drawn
    // Adding the draft lists the new pattern; the row before it is kept.
    tree.find(byKind(NodeKind::textField)).submit();
    EXPECT_EQ(model->patterns(), (std::vector<std::string>{"~/three/*", "~/repos/work/*"}));
    // Nothing was created under ~/repos/work, so the new row has no match.
    EXPECT_TRUE(tree.find(byText("No projects")).exists());
    EXPECT_EQ(model->patternDraft(), "");
}

TEST_F(WelcomeFixture, APatternRowRemovesItsPattern) {
    auto model = makeModel();
    model->setPatterns({"~/a/*", "~/b/*"});
    Rendered tree = render([model] { return View(PatternEditor{model}); });
    EXPECT_EQ(tree.find(bySymbol("minus.circle")).help(), "Remove ~/a/*");
    tree.find(bySymbol("minus.circle")).tap();
    EXPECT_EQ(model->patterns(), std::vector<std::string>{"~/b/*"});
}

class PageFixture : public WelcomeFixture {
protected:
    Rendered show() { return render([model = model] { return withVEXOAppearance(WelcomeView{model}); }, {}, {900, 700}); }
    std::vector<double> capsules(const Rendered& tree) {
        std::vector<double> widths;
        // Reads the fixed widths of the shapes under the step indicator, in order. The current
        // step's capsule is 22 wide and the others 14, so the list shows where the conversation
        // stands. A shape without a frame or a fixed width breaks this helper.
        for (const Node& node : tree.find(byLabel("Step")).findAll(byKind(NodeKind::shape)))
            widths.push_back(*node.frames().at(0).width);
        return widths;
    }
    // Made after the base constructor has run, so the project service and the failing claude
    // script are in place before the model can look for them.
    std::shared_ptr<WelcomeModel> model = makeModel();
};

TEST_F(PageFixture, ANewConversationShowsTheGreetingTheQuestionAndTheRoles) {
    Rendered tree = show();
    EXPECT_TRUE(tree.find(byText("Hey!")).exists());
    EXPECT_TRUE(tree.find(byText("Which best describes your work?")).isTextSelectable()) << "what the page says can be copied";
    for (Role role : allRoles) EXPECT_TRUE(tree.find(byText(std::string(toString(role)))).exists());
    EXPECT_FALSE(tree.find(byID("projects")).exists());
    // The first of five capsules is the wide one, as the conversation stands at its first step.
    EXPECT_EQ(capsules(tree), (std::vector<double>{22, 14, 14, 14, 14}));
    EXPECT_TRUE(tree.find(byText("Skip")).exists());
}

TEST_F(PageFixture, EachStepAddsItsSectionAndMovesTheIndicator) {
    Rendered tree = show();
    // Tapping a role answers the first question, so the projects section appears and the wide
    // capsule moves one place to the right.
    tree.find(byText("Engineering")).tap();
    EXPECT_TRUE(tree.find(byID("projects")).exists());
    EXPECT_TRUE(tree.find(byText(model->reply())).exists());
    EXPECT_EQ(capsules(tree), (std::vector<double>{14, 22, 14, 14, 14}));
    tree.find(byText("I don't have any yet")).tap();
    EXPECT_TRUE(tree.find(byID("claude")).exists());
    // The script in the scratch home exits with 127, so the check ends without finding the agent,
    // and the page offers the install command and a way on without it.
    waitForCheck(*model);
    EXPECT_TRUE(tree.find(byText("Continue anyway")).exists());
    EXPECT_TRUE(tree.find(byText("curl -fsSL https://claude.ai/install.sh | bash")).exists());
    tree.find(byText("Continue anyway")).tap();
    EXPECT_TRUE(tree.find(byID("grants")).exists());
    EXPECT_FALSE(tree.find(byText("Check again")).exists());
    // No grant guards window tabs here: the rows say so, and nothing offers to allow one.
    EXPECT_EQ(tree.findAll(byText("Not needed on Linux")).size(), 2u);
    EXPECT_FALSE(tree.find(byText("Allow\u2026")).exists());
    EXPECT_FALSE(tree.find(byText("Allowed")).exists());
    tree.find(byText("Continue")).tap();
    EXPECT_TRUE(tree.find(byID("start")).exists());
    EXPECT_EQ(capsules(tree), (std::vector<double>{14, 14, 14, 14, 22}));
    EXPECT_TRUE(tree.find(byText("Done")).exists());
    EXPECT_TRUE(tree.find(byText("Explain a codebase")).exists());
}

TEST_F(PageFixture, SomethingElseAsksForADescriptionThatCanBeDeclined) {
    Rendered tree = show();
    tree.find(byText("Something else")).tap();
    EXPECT_TRUE(tree.find(byText(std::string(WelcomeModel::askAbout))).exists());
    Node send = tree.find(byText("Continue"));
    // Nothing has been typed yet, so there is no description to send.
    EXPECT_FALSE(send.isEnabled());
    tree.find(byText(std::string(WelcomeModel::skippedAbout))).tap();
    EXPECT_EQ(model->step.peek(), Step::projects);
    // The words of the declining button are still on the page after the step has moved on.
    EXPECT_TRUE(tree.find(byText(std::string(WelcomeModel::skippedAbout))).exists());
}

TEST_F(PageFixture, EscapePressesSkipAtEveryStep) {
    Rendered tree = show();
    EXPECT_TRUE(tree.key({KeyEquivalent::escape()}));
    // Counted by the finish callback that makeModel sets on the model.
    EXPECT_EQ(finishes, 1);
    // The log helper leaves out welcome.claude lines, so the agent check cannot put its own line
    // last.
    EXPECT_EQ(log().back().first, "welcome.done");
}

TEST_F(PageFixture, AStepChangeScrollsToTheEndAQuarterSecondLater) {
    for (int i = 0; i < 4; ++i) model->setPatterns({"~/p" + std::to_string(i) + "/*"});
    // At 300 high the page is taller than its view, which leaves room to scroll.
    Rendered tree = render([model = model] { return withVEXOAppearance(WelcomeView{model}); }, {}, {900, 300});
    Node scroll = tree.find(byKind(NodeKind::scrollView));
    tree.find(byText("Engineering")).tap();
    ASSERT_TRUE(tree.find(byID("projects")).exists());  // the page is evaluated with the new step
    // At 0.2 s the quarter second has not passed and the page must not have moved; the next 0.1 s
    // takes the clock to 0.3 s.
    fixture.loop.advance(rt::fromSeconds(0.2));
    EXPECT_EQ(scroll.scrollOffset().y, 0);
    fixture.loop.advance(rt::fromSeconds(0.1));
    const double end = scroll.contentSize().height - scroll.viewportSize().height;
    // If the content fitted the view, the end would be 0 and the check below would pass without a
    // scroll.
    EXPECT_GT(end, 0);
    EXPECT_NEAR(scroll.scrollOffset().y, end, 41);  // the end marker sits above the bottom padding
}

// The front lays the page out itself and may find its text and cards taller than measured here:
// the scroll asks for the end of the content, which the front goes to as it has laid it out.
TEST_F(PageFixture, TheStartStepScrollsToTheEndThePageLaysOut) {
    // Takes the model to the grants step by direct calls, so the tap on "Continue" below is the
    // step change under test.
    model->choose(Role::writing);
    model->skipPatterns();
    waitForCheck(*model);
    model->claudeDone();
    Rendered tree = render([model = model] { return withVEXOAppearance(WelcomeView{model}); }, {}, {900, 300});
    // Lets the scroll of the first showing run out, so it cannot be taken for the one that follows
    // the tap.
    fixture.loop.advance(rt::fromSeconds(0.3));
    tree.find(byText("Continue")).tap();
    ASSERT_TRUE(tree.find(byText("Write a README")).exists());
    fixture.loop.advance(rt::fromSeconds(0.3));
    Node scroll = tree.find(byKind(NodeKind::scrollView));
    EXPECT_DOUBLE_EQ(scroll.scrollOffset().y, scroll.contentSize().height - scroll.viewportSize().height);
    const std::string html = tree.html();
    const std::size_t view = html.find("class=\"vx-scroll\"");
    ASSERT_NE(view, std::string::npos);
    // Searches just the rest of the scroll view's opening tag, up to its '>', so the attribute on
    // another element does not count.
    EXPECT_NE(html.substr(view, html.find('>', view) - view).find("data-scroll-end"), std::string::npos);
}

TEST_F(PageFixture, ACheckChangeScrollsToTheEndATenthOfASecondLater) {
    for (int i = 0; i < 4; ++i) model->setPatterns({"~/p" + std::to_string(i) + "/*"});
    model->choose(Role::engineering);
    Rendered tree = render([model = model] { return withVEXOAppearance(WelcomeView{model}); }, {}, {900, 300});
    Node scroll = tree.find(byKind(NodeKind::scrollView));
    fixture.loop.advance(rt::fromSeconds(0.3));  // the scroll of the first showing
    // Goes back to the top after the first scroll, so a later offset can only come from the
    // changed check.
    scroll.scroll({0, 0});
    ASSERT_EQ(scroll.scrollOffset().y, 0);
    // Sets the result directly, with no process run, and leaves the step alone. The 0.1 s that
    // follows is shorter than the quarter second of a step change, so that scroll cannot explain
    // the move.
    model->claude.set(ClaudeCheck::found("2.1.0"));
    ASSERT_EQ(scroll.scrollOffset().y, 0);
    fixture.loop.advance(rt::fromSeconds(0.1));
    EXPECT_GT(scroll.scrollOffset().y, 0);
}

TEST_F(PageFixture, TheStartersStandInTwoColumnsHoweverNarrowTheWindow) {
    model->choose(Role::writing);
    model->skipPatterns();
    waitForCheck(*model);
    model->claudeDone();
    for (double width : {420.0, 900.0}) {
        SCOPED_TRACE(width);
        Rendered tree = render([model = model] { return withVEXOAppearance(WelcomeView{model}); }, {}, {width, 700});
        // Both widths share one model: the first pass finds it at grants and taps on to start, and
        // the second finds it already there with no "Continue" to tap.
        if (tree.find(byText("Continue")).exists()) tree.find(byText("Continue")).tap();
        ASSERT_TRUE(tree.find(byText("Write a README")).exists());
        EXPECT_EQ(tree.find(byKind(NodeKind::grid)).element().gridColumns(), 2u);
    }
}

}  // namespace
}  // namespace vexo::doorstep::testing
