// The thread look's effects read off rendered trees: the entrance of newly streamed blocks, once
// per block and only while the theme asks for it, and the raised send button.

#include "Look/ThreadLook.h"
#include "Markdown/MarkdownView.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

#include "Runtime/Observable.h"
#include "UI/Driver.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vexo::parley {
namespace {

using namespace ui;

// Renders views with a chosen look and reads opacity, blur, brightness, offset and animations from
// the resulting tree. Streaming is followed through the tree's transaction: it equals this curve
// after a render that brings in a new block, and is empty otherwise. The button test drives hover,
// press and release, and compares a raised button with a plain one at each step.
const Animation entrance = Animation::timingCurve(0.23, 1, 0.32, 1, 0.26);

EnvironmentValues streamingLook(bool streamIn, bool reduceMotion = false) {
    Appearance appearance = Appearance::system();
    appearance.thread.streamIn = streamIn;
    EnvironmentValues values;
    values.set(vexoAppearance, appearance);
    values.accessibilityReduceMotion = reduceMotion;
    return values;
}

// The render closure reads both values with get(), so setting one of them is all a test does to
// bring the tree up to date.
struct Reply {
    rt::Observable<std::string> text{"First block."};
    rt::Observable<bool> streaming{true};
};

TEST(ThreadEffects, StreamedBlocksFadeInOnceWhileTheThemeAsks) {
    auto reply = std::make_shared<Reply>();
    auto tree = render([reply] { return View(MarkdownView(reply->text.get(), reply->streaming.get())); },
                       streamingLook(true));
    auto first = tree.find(byText("First block."));
    // The tree already holds the end values of the entrance, so opacity 1 and blur 0 show where
    // the block settles; that it moves at all shows only in the transaction.
    EXPECT_EQ(first.opacity(), 1);
    EXPECT_EQ(first.blur(), 0);
    EXPECT_EQ(tree.tree().transaction, entrance);

    // A block the reply grows by comes in the same way; the one already shown stays put.
    reply->text.set("First block.\n\nSecond block.");
    EXPECT_EQ(tree.find(byText("Second block.")).opacity(), 1);
    EXPECT_EQ(tree.tree().transaction, entrance);
    // The text grows but the number of blocks stays at two, so no entrance may start.
    reply->text.set("First block.\n\nSecond block, longer.");
    EXPECT_EQ(tree.tree().transaction, std::nullopt);

    // The finished reply draws still.
    reply->streaming.set(false);
    EXPECT_EQ(tree.find(byText("First block.")).blur(), 0);
    EXPECT_EQ(tree.tree().transaction, std::nullopt);
}

TEST(ThreadEffects, NoEntranceWithoutTheThemeOrWithReducedMotion) {
    // Each pair turns the entrance off by one cause alone: first the theme does not ask for it,
    // then the theme asks but reduced motion overrules it.
    for (const auto& [streamIn, reduceMotion] : {std::pair{false, false}, std::pair{true, true}}) {
        auto tree = render(View(MarkdownView("Text.", true)), streamingLook(streamIn, reduceMotion));
        EXPECT_EQ(tree.find(byText("Text.")).opacity(), 1);
        EXPECT_EQ(tree.tree().transaction, std::nullopt) << streamIn << reduceMotion;
    }
}

TEST(ThreadEffects, RaisedPressLiftsOnHoverAndSinksWhilePressed) {
    for (bool raised : {true, false}) {
        auto tree = render(Button([] {}, Text("Send")).buttonStyle(RaisedPress{raised}));
        auto label = tree.find(byText("Send"));
        EXPECT_EQ(label.brightness(), 0);
        label.hover();
        // Brightness is an amount added to the normal 1, so 0.04 here is the brightness(1.04)
        // looked for in the HTML below.
        EXPECT_DOUBLE_EQ(tree.find(byText("Send")).brightness(), raised ? 0.04 : 0);
        // Compares two booleans, so the plain button must also lack the filter.
        EXPECT_EQ(tree.html().find("filter:brightness(1.04)") != std::string::npos, raised);
        label.press();
        // A raised button sinks by one point and a plain one stays where it is.
        EXPECT_EQ(tree.find(byText("Send")).offset().y, raised ? 1 : 0);
        if (raised) {
            const auto animations = tree.find(byText("Send")).animations();
            ASSERT_EQ(animations.size(), 1u);
            EXPECT_EQ(animations[0].animation, Animation::easeOut(0.15));
        }
        label.release();
        EXPECT_EQ(tree.find(byText("Send")).offset().y, 0);
    }
}

}  // namespace
}  // namespace vexo::parley
