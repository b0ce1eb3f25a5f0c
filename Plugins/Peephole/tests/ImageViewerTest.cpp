// The picture viewer, headless: sizing at its own pixels and fitting, centring, what cannot be
// read, a picture too large refused with a note, the zoom and place restored with the tab, and the
// arrow keys stepping a gallery. Files are read on the pool: each test waits for the reads to end.

#include "Viewers/ImageViewer.h"
#include "Viewers/ImageViews.h"

#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

#include "Images/Bitmap.h"
#include "Testing/FakeHost.h"
#include "TestSupport/LargePictures.h"
#include "TestSupport/ScratchFolder.h"
#include "UI/KeyEvent.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::peephole {
namespace {

struct ImageViewerTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("preview");
    std::shared_ptr<TabContext> tab;
    int viewStateChanges = 0;

    ~ImageViewerTest() override { scope->dispose(); }

    URL picture(const std::string& name, int width, int height, std::uint8_t shade = 200) {
        images::Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, shade)};
        std::optional<std::vector<std::uint8_t>> png = images::encodePNG(bitmap);
        std::ofstream((scratch.path() / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        return URL::fileURL((scratch.path() / name).string());
    }
    std::shared_ptr<ImageViewer> open(const URL& url, std::optional<TabContext::ViewState> viewState = std::nullopt) {
        tab = TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"}, scope->child("tab"), std::nullopt,
                               std::move(viewState), [](const std::optional<Data>&) {}, [](const std::string&) {},
                               [this] { ++viewStateChanges; });
        auto viewer = ImageViewer::make(tab, PreviewState{url, {}, {}});
        EXPECT_TRUE(read(*viewer, 1));
        return viewer;
    }
    // Waits until the viewer has ended `count` reads in all.
    bool read(const ImageViewer& viewer, std::size_t count) {
        return loop.loop.runUntil([&] { return viewer.readsForTesting() >= count; });
    }
    static Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }
    static ui::Point origin(const ImageViewer& viewer) { return viewer.scroll()->contentView()->boundsOrigin(); }
};

TEST_F(ImageViewerTest, APictureShowsAtItsOwnSizeAndFitsWithoutGrowing) {
    // Outside a window the screen counts two device pixels per point; a picture is not halved for it.
    auto large = open(picture("wide.png", 2000, 1000));
    EXPECT_EQ(large->keyView()->frame().size, (ui::Size{2000, 1000}));
    large->view()->setFrame({{0, 0}, {500, 300}});
    EXPECT_EQ(large->scroll()->magnification(), 0.25);
    EXPECT_EQ(origin(*large), (ui::Point{0, (1000 - 1200) * 0.5})) << "centred in height, as it is shorter than the view";

    auto small = open(picture("small.png", 100, 100));
    small->view()->setFrame({{0, 0}, {500, 300}});
    EXPECT_EQ(small->scroll()->magnification(), 1);
    EXPECT_EQ(origin(*small), (ui::Point{(100 - 500) * 0.5, (100 - 300) * 0.5}));

    small->scroll()->setMagnification(20);
    EXPECT_EQ(small->scroll()->magnification(), 16);
    small->scroll()->setMagnification(0.001);
    EXPECT_EQ(small->scroll()->magnification(), 0.05);
}

TEST_F(ImageViewerTest, WhatDoesNotReadLeavesThePictureAsItWas) {
    URL fifo = URL::fileURL((scratch.path() / "x.png").string());
    ASSERT_EQ(mkfifo(fifo.filePath().c_str(), 0600), 0);
    auto none = open(fifo);
    EXPECT_FALSE(none->keyView()->image()) << "a FIFO is never opened";

    URL shot = picture("shot.png", 40, 20);
    auto viewer = open(shot);
    auto shown = viewer->keyView()->image();
    ASSERT_TRUE(shown);
    scratch.file("shot.png", "not a picture");
    viewer->reload();
    ASSERT_TRUE(read(*viewer, 2));
    EXPECT_EQ(viewer->keyView()->image(), shown);
    picture("shot.png", 80, 20);
    viewer->reload();
    ASSERT_TRUE(read(*viewer, 3));
    EXPECT_EQ(viewer->keyView()->frame().size, (ui::Size{80, 20}));
}

// Measured from its header, a picture of more pixels than a preview shows is never decoded: a
// note says so in its place, and a picture that fits takes its place again.
TEST_F(ImageViewerTest, APictureTooLargeIsRefusedWithANote) {
    // 16384 by 1025: within the side limit, one row of pixels over 4096 × 4096.
    const std::vector<std::uint8_t> large = vexo::testing::blackPNG(16384, 1025);
    scratch.file("shot.png", std::string(large.begin(), large.end()));
    auto viewer = open(URL::fileURL((scratch.path() / "shot.png").string()));
    EXPECT_FALSE(viewer->keyView()->image());
    ASSERT_TRUE(viewer->note());
    EXPECT_EQ(*viewer->note(), "This picture is too large to show: 16384 \u00d7 1025 pixels, where a preview shows at most "
                               "4096 \u00d7 4096.");

    picture("shot.png", 40, 20);
    viewer->reload();
    ASSERT_TRUE(read(*viewer, 2));
    EXPECT_TRUE(viewer->keyView()->image());
    EXPECT_FALSE(viewer->note());
}

// Reloads while a read runs are folded into one more read after it, however many come.
TEST_F(ImageViewerTest, ReloadsDuringAReadBecomeOneMoreRead) {
    auto viewer = open(picture("shot.png", 40, 20));
    for (int k = 0; k < 5; ++k) viewer->reload();
    ASSERT_TRUE(read(*viewer, 3));
    loop.loop.runUntilIdle();
    EXPECT_EQ(viewer->readsForTesting(), 3u);
    EXPECT_TRUE(viewer->keyView()->image());
}

TEST_F(ImageViewerTest, ZoomAndPlaceComeBackWithTheTab) {
    URL shot = picture("shot.png", 2000, 2000);
    auto viewer = open(shot, TabContext::ViewState{{"view", bytes(R"({"origin":{"x":10,"y":20},"zoom":2})")}});
    tab->viewWasPlaced();
    EXPECT_EQ(viewer->scroll()->magnification(), 1) << "kept for the first layout";
    viewer->view()->setFrame({{0, 0}, {400, 300}});
    EXPECT_EQ(viewer->scroll()->magnification(), 2);
    EXPECT_EQ(origin(*viewer), (ui::Point{10, 20}));

    const int before = viewStateChanges;
    viewer->scroll()->contentView()->scroll({30, 40});
    EXPECT_EQ(viewStateChanges, before + 1);
    std::optional<TabContext::ViewState> captured = tab->captureViewState();
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->at("view"), bytes(R"({"origin":{"x":30,"y":40},"zoom":2})"));

    // Restored after the first layout, it applies at once.
    auto placed = open(shot, TabContext::ViewState{{"view", bytes(R"({"origin":{"x":5,"y":6},"zoom":4})")}});
    placed->view()->setFrame({{0, 0}, {400, 300}});
    EXPECT_EQ(placed->scroll()->magnification(), 0.15) << "fitted: 300 of 2000";
    tab->viewWasPlaced();
    EXPECT_EQ(placed->scroll()->magnification(), 4);
    EXPECT_EQ(origin(*placed), (ui::Point{5, 6}));
}

TEST_F(ImageViewerTest, ArrowsStepTheGalleryOnlyWithoutModifiers) {
    auto viewer = open(picture("a.png", 10, 10));
    std::vector<int> steps;
    viewer->setOnStep([&](int offset) { steps.push_back(offset); });
    auto key = [](ui::KeyEquivalent equivalent, ui::EventModifiers modifiers = ui::EventModifiers::none) {
        return ui::KeyEvent::keyDown(ui::KeyPress{std::move(equivalent), modifiers});
    };
    viewer->keyView()->keyDown(key(ui::KeyEquivalent::rightArrow()));
    viewer->keyView()->keyDown(key(ui::KeyEquivalent::leftArrow()));
    viewer->keyView()->keyDown(key(ui::KeyEquivalent::rightArrow(), ui::EventModifiers::command));
    viewer->keyView()->keyDown(key(ui::KeyEquivalent::downArrow()));
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
    EXPECT_TRUE(viewer->keyView()->acceptsFirstResponder());

    auto window = ui::NativeWindow::make();
    window->setContentView(viewer->view());
    viewer->keyView()->mouseDown({});
    EXPECT_EQ(window->firstResponder(), viewer->keyView().get());
}

}  // namespace
}  // namespace vexo::peephole
