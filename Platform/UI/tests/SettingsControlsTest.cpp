// The controls of settings panes: sliders that report when editing begins and ends, and forms of
// labelled rows; each as the driver reads it and as HTML.

#include "UI/Driver.h"
#include "UI/Form.h"
#include "UI/Slider.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

struct Recorded {
    std::shared_ptr<rt::Observable<double>> stored = std::make_shared<rt::Observable<double>>(1.2);
    std::vector<std::string> events;

    Binding<double> binding() {
        return Binding<double>([this] { return stored->get(); },
                               [this](double next) {
                                   events.push_back("set " + std::to_string(next).substr(0, 4));
                                   stored->set(next);
                               });
    }
    std::function<void(bool)> editing() {
        return [this](bool on) { events.push_back(on ? "begin" : "end"); };
    }
};

// A slider 218 points wide: its knob travels 200 points, so x = 9 + 200 × fraction.
constexpr Size slid{218, 40};

}  // namespace

TEST(SettingsControls, ADragBeginsEditingOnceAndEndsItAtTheRelease) {
    Recorded model;
    auto tree = render([&] { return View(Slider(model.binding(), {0.3, 2.0}, std::nullopt, model.editing())); }, {}, slid);
    Node slider = tree.find(byRole(Role::slider));
    ASSERT_TRUE(slider.exists());
    EXPECT_EQ(slider.accessibilityValue(), "1.2");

    // From 1.2 (x = 9 + 200 × 0.9 / 1.7) to 1.8, through the middle.
    const double from = 9 + 200 * 0.9 / 1.7, middle = 9 + 200 * 1.2 / 1.7, to = 9 + 200 * 1.5 / 1.7;
    EXPECT_TRUE(slider.drag({{from, 10}, {middle, 12}, {to, 30}}));
    EXPECT_EQ(model.events, (std::vector<std::string>{"begin", "set 1.50", "set 1.80", "end"}));
    EXPECT_NEAR(model.stored->get(), 1.8, 1e-9);
}

TEST(SettingsControls, AClickOnTheTrackIsOneWholeEdit) {
    Recorded model;
    auto tree = render([&] { return View(Slider(model.binding(), {2, 12}, 1.0, model.editing())); }, {}, slid);
    // A stepped slider lands on a step; past the ends it stops at the bound.
    EXPECT_TRUE(tree.find(byRole(Role::slider)).tap({9 + 200 * 0.43, 10}));
    EXPECT_TRUE(tree.find(byRole(Role::slider)).tap({500, 10}));
    EXPECT_EQ(model.events, (std::vector<std::string>{"begin", "set 6.00", "end", "begin", "set 12.0", "end"}));
}

TEST(SettingsControls, ASliderShownAgainMapsThePointerOnTheTrackThePageDrew) {
    // Laid out 680 points wide, drawn by the page 267 wide; then closed and shown again, when the
    // page reports nothing new because the track is drawn as wide as before.
    Recorded model;
    auto shown = std::make_shared<rt::Observable<bool>>(true);
    auto tree = render(
        [&] {
            if (!shown->get()) return View(Text("closed"));
            return View(Slider(model.binding(), {0, 10}, std::nullopt, model.editing()));
        },
        {}, {680, 40});
    tree.find(byKind(NodeKind::reader)).reportSize({267, 22});
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        Node slider = tree.find(byRole(Role::slider));
        ASSERT_TRUE(slider.exists());
        EXPECT_TRUE(slider.tap({9 + (267 - 18) * 0.9, 10}));
        EXPECT_NEAR(model.stored->get(), 9.0, 1e-9);
        // A drag of 110 points from the knob moves the value as far as the knob goes.
        const double knobAt = 9 + (267 - 18) * 0.4;
        model.stored->set(4.0);
        EXPECT_TRUE(slider.drag({{knobAt, 10}, {knobAt + 110, 10}}));
        EXPECT_NEAR(model.stored->get(), 4.0 + 10 * 110 / 249.0, 1e-9);
        shown->set(false);
        ASSERT_TRUE(tree.find(byText("closed")).exists());
        shown->set(true);
    }
}

TEST(SettingsControls, ADisabledSliderTakesNothingAndAValueOutsideStaysAsItIs) {
    Recorded model;
    model.stored->set(5);  // outside its bounds: drawn at the end, never rewritten
    auto tree = render([&] { return View(Slider(model.binding(), {0, 1}, std::nullopt, model.editing())).disabled(true); }, {},
                       slid);
    Node slider = tree.find(byRole(Role::slider));
    EXPECT_FALSE(slider.drag({{20, 10}, {120, 10}}));
    EXPECT_TRUE(model.events.empty());
    EXPECT_EQ(slider.accessibilityValue(), "5");
    EXPECT_NE(tree.html().find("role=\"slider\""), std::string::npos);
}

TEST(SettingsControls, AFormLinesItsLabelsUpInOneColumn) {
    auto tree = render([] {
        return Form({LabeledContent("Strength", Text("4.0%")), LabeledContent("Reach", Text("1.20")).disabled(true)}, 120);
    });
    for (const char* label : {"Strength", "Reach"}) {
        SCOPED_TRACE(label);
        const std::vector<FrameOptions> frames = tree.find(byText(label)).frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].width, 120);
        EXPECT_EQ(frames[0].alignment, Alignment::trailing());
    }
    EXPECT_TRUE(tree.find(byLabel("Strength") && byRole(Role::group)).exists());
    EXPECT_DOUBLE_EQ(tree.find(byText("Reach")).effectiveOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(tree.find(byText("Strength")).effectiveOpacity(), 1);

    // Outside a form a row is its label then its content.
    auto loose = render([] { return LabeledContent("lane", Text("main")); });
    EXPECT_TRUE(loose.find(byText("lane")).frames().empty());
}
