// The wash settings panes, headless: one write per drag, the rows each shape and pattern disables,
// the reset, and the value texts.

#include "Settings.h"
#include "WashModel.h"

#include "Testing/FakeHost.h"

#include "UI/Driver.h"

#include <gtest/gtest.h>

namespace lacquer {
namespace {

using namespace vexo::ui;

// Each test gets a fresh host, scope and model, so stored styles do not carry over from one test
// to the next. The order of the members matters: the scope is made from the host and the model
// from the scope, and destruction runs the other way, with the fixture going last.
class SettingsTest : public ::testing::Test {
protected:
    Rendered show(std::function<View()> pane) { return render(std::move(pane), {}, {640, 520}); }
    // The label belongs to the group around the slider, so the group is found first and the slider
    // inside it.
    Node slider(const Rendered& tree, const std::string& label) {
        return tree.find(byRole(Role::group) && byLabel(label)).find(byRole(Role::slider));
    }
    // Changes a copy of the current style and sets it whole, so fields the callback leaves alone
    // keep their values. A plain function pointer accepts only lambdas without captures.
    void setStyle(void (*change)(WashStyle&)) {
        WashStyle style = model->style();
        change(style);
        model->setStyle(style);
    }

    vexo::testing::FakeHost::Fixture fixture;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::PluginScope> scope = host->makeScope("wash");
    std::shared_ptr<WashModel> model = std::make_shared<WashModel>(scope);
};

TEST_F(SettingsTest, ADragWritesTheStyleOnceWhenItEnds) {
    auto tree = show([this] { return View(WindowPane{model}); });
    Node reach = slider(tree, "Reach");
    ASSERT_TRUE(reach.exists());
    // The default reach of 1.2 as decimalText writes it.
    EXPECT_TRUE(tree.find(byText("1.20")).exists());
    // Past the track's end the knob stops at the upper bound.
    EXPECT_TRUE(reach.drag({{20, 10}, {60, 10}, {120, 10}, {1000, 12}}));
    // Four drag points, yet a single store: the moves in between must not write.
    ASSERT_EQ(host->stores.size(), 1u);
    const double reached = model->style().reach;
    EXPECT_EQ(reached, 2.0);
    // Decodes what was stored, so the bound is checked in the saved JSON as well as in the model.
    EXPECT_EQ(vexo::decodeJSON<WashStyle>(*host->stores.back().data).reach, reached);
    EXPECT_TRUE(tree.find(byText(decimalText(reached))).exists());
}

TEST_F(SettingsTest, EndingAnEditWithoutAMoveWritesNothing) {
    bool wrote = false;
    // The row is built by hand with a getter fixed at 1.2 and a setter that only records the call,
    // so a write can be seen without a model or a drag.
    StyleSlider row("Reach", Binding<double>([] { return 1.2; }, [&](double) { wrote = true; }), 0.3, 2, std::nullopt,
                    decimalText);
    // commit(true) begins an edit and commit(false) ends it. No draft was set in between, so there
    // is nothing to write.
    row.commit(true);
    row.commit(false);
    EXPECT_FALSE(wrote);
    // The draft stands for a moved knob. Ending the edit writes it and then empties it, so a
    // finished edit leaves no draft behind.
    row.draft.set(1.5);
    row.commit(false);
    EXPECT_TRUE(wrote);
    EXPECT_FALSE(row.draft.get());
}

TEST_F(SettingsTest, AFlatWashDisablesItsAnchorReachAndSoftness) {
    auto tree = show([this] { return View(WindowPane{model}); });
    EXPECT_TRUE(slider(tree, "Reach").isEnabled());
    ASSERT_TRUE(tree.find(byText("Flat")).tap());
    EXPECT_EQ(model->style().shape, WashStyle::Shape::flat);
    for (const char* label : {"Reach", "Softness"}) EXPECT_FALSE(slider(tree, label).isEnabled()) << label;
    EXPECT_TRUE(slider(tree, "Strength").isEnabled());
    EXPECT_FALSE(tree.find(byLabel("From") && byRole(Role::group)).isEnabled());
    EXPECT_TRUE(tree.find(byText("1.20")).exists());  // kept while disabled
    // Going back to a shape with a fade must enable the rows again.
    ASSERT_TRUE(tree.find(byText("Linear")).tap());
    EXPECT_TRUE(slider(tree, "Softness").isEnabled());
}

TEST_F(SettingsTest, EachPatternEnablesTheSlidersItUses) {
    using Pattern = WashStyle::Pattern;
    struct Case {
        Pattern pattern;
        bool spacing, angle, weight, jitter, ink;
    };
    const Case cases[] = {
        {Pattern::none, false, false, false, false, false},   {Pattern::stipple, true, false, false, true, true},
        {Pattern::grain, true, false, false, true, true},     {Pattern::hatch, true, true, true, true, true},
        {Pattern::waves, true, true, true, true, true},       {Pattern::cross, true, true, true, true, true},
        {Pattern::halftone, true, false, true, true, true},
    };
    // The pane is shown once, before the loop, so each setStyle also checks that a tree already on
    // display follows the model.
    auto tree = show([this] { return View(PatternPane{model}); });
    for (const Case& c : cases) {
        WashStyle style = model->style();
        style.pattern = c.pattern;
        model->setStyle(style);
        // Names the pattern in a failure message, as the expectations below read alike in every
        // round.
        SCOPED_TRACE(std::string(toString(c.pattern)));
        EXPECT_EQ(slider(tree, "Spacing").isEnabled(), c.spacing);
        EXPECT_EQ(slider(tree, "Angle").isEnabled(), c.angle);
        EXPECT_EQ(slider(tree, "Weight").isEnabled(), c.weight);
        EXPECT_EQ(slider(tree, "Jitter").isEnabled(), c.jitter);
        EXPECT_EQ(slider(tree, "Ink").isEnabled(), c.ink);
    }
}

TEST_F(SettingsTest, RestoreDefaultsIsOnlyOfferedOffTheDefaults) {
    auto cards = show([this] { return View(CardsPane{model}); });
    // Looked up anew at each call, because the button's enabled state changes with the style.
    auto restore = [&] { return cards.find(byText("Restore Defaults")); };
    ASSERT_TRUE(restore().exists());
    EXPECT_FALSE(restore().isEnabled());
    // One field away from the defaults is enough to offer the button: the default pattern is
    // waves.
    setStyle([](WashStyle& s) { s.pattern = WashStyle::Pattern::stipple; });
    EXPECT_TRUE(restore().isEnabled());
    ASSERT_TRUE(restore().tap());
    // Compares the whole style, so a field that the reset forgot would fail here.
    EXPECT_EQ(model->style(), WashStyle());
    EXPECT_FALSE(restore().isEnabled());
    auto pattern = show([this] { return View(PatternPane{model}); });
    EXPECT_TRUE(pattern.find(byText("Wavy Hatch")).exists());
    auto window = show([this] { return View(WindowPane{model}); });
    EXPECT_TRUE(window.find(byText("Bottom")).exists());
}

TEST_F(SettingsTest, ShowsTheValuesAsTheirTexts) {
    EXPECT_EQ(percentText(0.04, 1), "4.0%");
    EXPECT_EQ(percentText(0.1, 0), "10%");
    EXPECT_EQ(decimalText(1.2), "1.20");
    EXPECT_EQ(pointsText(5), "5 pt");
    // Points drop their fraction (5.9 gives 5), while degrees are rounded with halves going up
    // (24.5 gives 25).
    EXPECT_EQ(pointsText(5.9), "5 pt");
    EXPECT_EQ(degreesText(25), "25\u00B0");
    EXPECT_EQ(degreesText(24.5), "25\u00B0");
    // The second argument is the number of decimals: 0.04 reads "4.0%" with one and "4%" with
    // none.
    EXPECT_EQ(percentText(0.04, 0), "4%");
    auto window = show([this] { return View(WindowPane{model}); });
    EXPECT_TRUE(window.find(byText("4.0%")).exists());
    auto pattern = show([this] { return View(PatternPane{model}); });
    // These are the defaults for ink (0.1), spacing (5) and angle (25).
    for (const char* text : {"10%", "5 pt", "25\u00B0"}) EXPECT_TRUE(pattern.find(byText(text)).exists()) << text;
    auto cards = show([this] { return View(CardsPane{model}); });
    // Among the card and chrome fields, borderTint is the one whose default is 0.04.
    EXPECT_TRUE(cards.find(byText("4%")).exists());
}

}  // namespace
}  // namespace lacquer
