// Preview tabs of hostile files while the main loop keeps turning: 1 MB of unmatched "*a " in
// 1.5 KB paragraphs and a picture of 8192 by 8192 pixels, each opened through its tab's controller
// on a loop on the real clock with a real web engine. A heartbeat on the loop keeps the longest turn
// while they open; the page is drawn whole and the picture refused with its note.

#include "Controller/PreviewController.h"
#include "Viewers/ImageViewer.h"
#include "Viewers/WebViewer.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"
#include "Kit/TabContext.h"
#include "Kit/WebSurface.h"

#include "Testing/FakeHost.h"
#include "Testing/LoopHeartbeat.h"

#include "TestSupport/GiveUp.h"
#include "TestSupport/LargePictures.h"
#include "TestSupport/ScratchFolder.h"

#include "Web/Browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vexo::peephole {
namespace {

using namespace std::chrono_literals;

// The processor time a loop turn may take here, under the sanitizers: far
// above a frame (the bench measures that), far below the 15 and 36 seconds the files once held it.
constexpr auto turnBound = 2s;

struct PreviewHeartbeatTest : ::testing::Test {
    vexo::testing::ScratchFolder profile;
    vexo::testing::ScratchFolder files;
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("preview");

    PreviewHeartbeatTest() { web::Browser::configure({.profile = profile.path() / "WebData", .namesToLoopback = true}); }
    ~PreviewHeartbeatTest() override {
        scope->dispose();
        loop.runUntilIdle();
    }

    std::shared_ptr<PreviewController> open(const URL& url) {
        auto tab = TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"}, scope->child("tab"),
                                    PreviewState{url, {}, {}}.encoded(), [](const std::optional<Data>&) {},
                                    [](const std::string&) {});
        return PreviewController::make(tab);
    }
    URL write(const std::string& name, const std::string& bytes) {
        std::ofstream(files.path() / name, std::ios::binary) << bytes;
        return URL::fileURL((files.path() / name).string());
    }
    // The page's answer to a script's body, as JSON.
    std::string answer(WebSurface& web, const std::string& script) {
        try {
            return rt::runToCompletionForTesting(loop, web.run("(async () => {\n" + script + "\n})()"), vexo::testing::kGiveUp)
                .value_or("undefined");
        } catch (const WebSurface::ScriptError&) {
            return "";  // still loading
        }
    }
};

TEST_F(PreviewHeartbeatTest, TheLoopKeepsTurningWhileHostileFilesOpen) {
    const std::string paragraph = [] {
        std::string text;
        for (int k = 0; k < 500; ++k) text += "*a ";
        return text;
    }();
    std::string markdown;
    int paragraphs = 0;
    for (; markdown.size() < 1'000'000; ++paragraphs) markdown += paragraph + "\n\n";
    const URL page = write("many.md", markdown);
    const std::vector<std::uint8_t> png = vexo::testing::blackPNG(8192, 8192);
    const URL picture = write("large.png", std::string(png.begin(), png.end()));

    // The web engine starts with a first page: what is measured is the files, not its start.
    auto warm = std::dynamic_pointer_cast<WebViewer>(open(write("warm.md", "# Warm\n"))->viewer());
    ASSERT_TRUE(warm);
    ASSERT_TRUE(loop.runUntil([&] { return answer(*warm->web(), "return document.title") == "\"warm.md\""; },
                              vexo::testing::kGiveUp));

    vexo::testing::LoopHeartbeat heartbeat(loop);
    auto pageTab = open(page);
    auto pictureTab = open(picture);
    auto web = std::dynamic_pointer_cast<WebViewer>(pageTab->viewer());
    auto image = std::dynamic_pointer_cast<ImageViewer>(pictureTab->viewer());
    ASSERT_TRUE(web && image);

    ASSERT_TRUE(loop.runUntil([&] { return image->readsForTesting() >= 1; }, vexo::testing::kGiveUp));
    EXPECT_FALSE(image->keyView()->image());
    ASSERT_TRUE(image->note());
    EXPECT_EQ(image->note()->find("8192 \u00d7 8192 pixels"), 35u) << *image->note();

    // Drawn whole, or, on a machine too slow for the render's time budget, its first part and the note.
    const std::string whole = std::to_string(paragraphs);
    std::string shown;
    EXPECT_TRUE(loop.runUntil(
        [&] {
            shown = answer(*web->web(), "const cut = document.querySelector('p.cut');"
                                        "return cut ? cut.textContent : String(document.querySelectorAll('p').length)");
            return shown == "\"" + whole + "\"" || shown == "\"This file is too long to show whole; showing its first part.\"";
        },
        vexo::testing::kGiveUp))
        << shown;
    EXPECT_GT(heartbeat.beats(), 0u);
    EXPECT_LT(heartbeat.longestBusyTurn(), turnBound)
        << std::chrono::duration_cast<std::chrono::milliseconds>(heartbeat.longestBusyTurn()).count() << " ms";
}

// A file that changes while it renders: each change stops the render running and asks for one
// more, so the renders that end are never more than the changes plus one, and the last shows the
// file as it is now.
TEST_F(PreviewHeartbeatTest, RendersOfAChangingFileDoNotPileUp) {
    const URL page = write("notes.md", "# Zero\n");
    // The viewer alone: no folder watcher adds reloads of its own.
    auto tab = TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"}, scope->child("tab"), std::nullopt,
                                [](const std::optional<Data>&) {}, [](const std::string&) {});
    auto web = WebViewer::make(tab, Kind::markdown, PreviewState{page, {}, {}}, [](const auto&) {});
    for (int k = 1; k <= 20; ++k) {
        write("notes.md", "# Version " + std::to_string(k) + "\n");
        web->reload();
    }
    EXPECT_TRUE(loop.runUntil([&] { return answer(*web->web(), "return document.querySelector('h1').textContent") ==
                                           "\"Version 20\""; },
                              vexo::testing::kGiveUp));
    EXPECT_EQ(web->rendersForTesting(), 2u) << "the first render, then one for all the reloads during it";
}

}  // namespace
}  // namespace vexo::peephole
