// The shared wash pictures behind the backdrop views, on the manual loop with renders on the
// thread pool: what a drawing shows, when renders start, and which pictures a landing keeps.

#include "WashImages.h"
#include "WashModel.h"
#include "WashView.h"

#include "Kit/AppearanceCenter.h"
#include "Testing/FakeHost.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

namespace lacquer {
namespace {

using vexo::ui::NativeAppearance;
using vexo::ui::NativeWindow;
using vexo::ui::Rect;

// A window with a backdrop view that, like the front, draws whenever it is marked for display.
struct Backdrop {
    std::shared_ptr<NativeWindow> window;
    std::shared_ptr<WashView> view;
    std::optional<WashView::Drawing> shown;
    vexo::rt::Off stop;

    Backdrop(const std::shared_ptr<WashModel>& model, double width, double height,
             NativeAppearance::Name look = NativeAppearance::Name::aqua)
        : window(NativeWindow::make({{0, 0}, {width, height}})), view(WashView::make(model)) {
        window->setAppearance(NativeAppearance(look));
        window->setContentView(view);
        stop = view->onNeedsDisplay([this] { draw(); });
        draw();
    }
    ~Backdrop() { stop(); }
    void draw() { shown = view->draw(vexo::ColorTraits(window->appearance(), false)); }
    void resize(double width, double height) { window->setFrame({{0, 0}, {width, height}}); }
    int pictureWidth() const { return shown && shown->picture ? shown->picture->width : 0; }
};

class WashImagesTest : public ::testing::Test {
protected:
    WashImages& images() { return model->images(); }
    // Runs the loop until no render is under way.
    void settle() {
        ASSERT_TRUE(fixture.loop.runUntil([&] { return images().pendingCount() == 0; }, vexo::testing::kGiveUp));
    }

    vexo::testing::FakeHost::Fixture fixture;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::PluginScope> scope = host->makeScope("wash");
    std::shared_ptr<WashModel> model = std::make_shared<WashModel>(scope);
};

TEST_F(WashImagesTest, TheFirstDrawingFillsTheBackgroundAndStartsOneRender) {
    Backdrop backdrop(model, 1200, 800);
    ASSERT_TRUE(backdrop.shown);
    EXPECT_FALSE(backdrop.shown->picture);
    vexo::ui::RGBA background =
        vexo::AppearanceCenter::shared().current().colors.windowBackground.resolve(vexo::ColorTraits(false, false));
    background.alpha = 1;
    EXPECT_EQ(backdrop.shown->fill, background);
    backdrop.draw();
    EXPECT_EQ(images().rendersStarted(), 1);
    settle();
    EXPECT_EQ(backdrop.pictureWidth(), 2400);
    EXPECT_EQ(backdrop.shown->picture->height, 1600);
    backdrop.draw();
    EXPECT_EQ(images().rendersStarted(), 1);
}

TEST_F(WashImagesTest, ALiveResizeStretchesTheOldPictureAndRendersWhenItEnds) {
    Backdrop backdrop(model, 300, 200);
    settle();
    backdrop.window->beginLiveResize();
    backdrop.resize(320, 200);
    backdrop.resize(340, 200);
    EXPECT_EQ(backdrop.pictureWidth(), 600);
    EXPECT_EQ(images().rendersStarted(), 1);
    backdrop.window->endLiveResize();
    EXPECT_EQ(images().rendersStarted(), 2);
    EXPECT_EQ(backdrop.pictureWidth(), 600);
    settle();
    EXPECT_EQ(backdrop.pictureWidth(), 680);
}

TEST_F(WashImagesTest, AnotherScaleShowsASubstituteUntilItsOwnPictureLands) {
    Backdrop backdrop(model, 300, 200);
    settle();
    backdrop.window->setBackingScaleFactor(1);
    EXPECT_EQ(backdrop.pictureWidth(), 600);
    EXPECT_EQ(images().rendersStarted(), 2);
    settle();
    EXPECT_EQ(backdrop.pictureWidth(), 300);
}

TEST_F(WashImagesTest, AStyleChangeNeverShowsTheOldRendersPicture) {
    Backdrop backdrop(model, 300, 200);
    WashStyle grain;
    grain.pattern = WashStyle::Pattern::grain;
    model->setStyle(grain);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(images().rendersStarted(), 2);
    settle();
    // Whichever landed first, the view shows the new look and only the new look is kept.
    EXPECT_EQ(images().pictureCount(), 1u);
    const WashImages::Picture kept = backdrop.shown->picture;
    ASSERT_TRUE(kept);
    backdrop.draw();
    EXPECT_EQ(backdrop.shown->picture, kept);
    EXPECT_EQ(images().rendersStarted(), 2);
}

TEST_F(WashImagesTest, TwoWindowsKeepBothPicturesAndAClosedOnesGoesAtTheLandingAfterNext) {
    Backdrop wide(model, 400, 200);
    auto narrow = std::make_unique<Backdrop>(model, 200, 100);
    settle();
    EXPECT_EQ(images().rendersStarted(), 2);
    EXPECT_EQ(images().pictureCount(), 2u);
    wide.draw();
    narrow->draw();
    EXPECT_EQ(images().rendersStarted(), 2);
    EXPECT_EQ(wide.pictureWidth(), 800);
    EXPECT_EQ(narrow->pictureWidth(), 400);

    narrow.reset();
    wide.resize(410, 200);
    settle();  // the closed window was asked for since the landing before: it stays
    EXPECT_EQ(images().pictureCount(), 3u);
    wide.resize(420, 200);
    settle();  // not asked for since: it goes, as does the 400-wide one
    EXPECT_EQ(images().pictureCount(), 2u);
    wide.resize(430, 200);
    settle();  // the 410-wide one goes; the 420-wide one was asked for before this landing
    EXPECT_EQ(images().pictureCount(), 2u);
    EXPECT_EQ(wide.pictureWidth(), 860);
}

TEST_F(WashImagesTest, ViewsInLightAndDarkEachKeepTheirPicture) {
    Backdrop day(model, 300, 200, NativeAppearance::Name::aqua);
    Backdrop night(model, 300, 200, NativeAppearance::Name::darkAqua);
    settle();
    EXPECT_EQ(images().rendersStarted(), 2);
    for (int i = 0; i < 5; ++i) {
        day.draw();
        night.draw();
    }
    EXPECT_EQ(images().rendersStarted(), 2);
    ASSERT_TRUE(day.shown->picture);
    ASSERT_TRUE(night.shown->picture);
    EXPECT_NE(day.shown->picture, night.shown->picture);
    EXPECT_NE(day.shown->fill, night.shown->fill);
}

TEST_F(WashImagesTest, AFailedRenderLeavesTheBackgroundAndTriesAgain) {
    // A bitmap past the image module's limit cannot be made.
    Backdrop huge(model, 40000, 40000);
    settle();
    EXPECT_FALSE(huge.shown->picture);
    EXPECT_EQ(images().pictureCount(), 0u);
    huge.draw();
    EXPECT_EQ(images().rendersStarted(), 2);
    settle();
}

TEST_F(WashImagesTest, ATinyViewGetsNoPictureAndTakesNoClicks) {
    Backdrop tiny(model, 0.5, 300);
    EXPECT_TRUE(tiny.shown);
    EXPECT_FALSE(tiny.shown->picture);
    EXPECT_EQ(images().rendersStarted(), 0);
    EXPECT_EQ(tiny.view->hitTest({0.2, 10}), nullptr);
    auto loose = WashView::make(model);
    EXPECT_FALSE(loose->draw(vexo::ColorTraits(false, false)));
}

}  // namespace
}  // namespace lacquer
