// A picture file's context menu through the headless driver, with the services it reaches
// recorded: the caller's two actions, showing in the file manager, Quick Look through the host's
// workspace (one preview at a time) or the default application, and copying the picture (read on
// the pool while the main loop turns, the last copy winning) or its path.

#include "Kit/ImageActions.h"
#include "Kit/ImageMenu.h"
#include "Kit/PastedImages.h"
#include "Kit/Pasteboard.h"
#include "Kit/QuickLook.h"

#include "Kit/MainThread.h"

#include "Images/Bitmap.h"
#include "Testing/FakeWorkspace.h"
#include "Testing/LoopHeartbeat.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/LargePictures.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/SmallPictures.h"
#include "UI/Driver.h"
#include "UI/Menus.h"
#include "UI/Services/Opener.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace vexo {
namespace {

class ImageMenuTest : public ::testing::Test {
protected:
    ImageMenuTest() {
        auto record = [this](ui::Opener::Program program, std::function<void(bool)> done) {
            programs.push_back(program.argv);
            done(true);
        };
        ui::Opener::setShared(std::make_shared<ui::Opener>(record));
        Pasteboard::general().clearContents();
    }
    ~ImageMenuTest() override {
        ui::Opener::setShared(nullptr);
        QuickLook::shared().setWorkspace(nullptr);
        Pasteboard::general().clearContents();
    }

    std::string write(const std::string& name, const Data& bytes) {
        std::filesystem::path path = scratch.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // A two-pixel picture, as PNG or as BMP.
    static Data twoPixels(bool png) {
        return png ? *images::encodePNG({2, 1, testing::rgbaOfTwoPixels()}) : testing::bmpOfTwoPixels();
    }
    ui::Rendered menu(const std::string& path) {
        return ui::render(ui::Menu("Picture", {ImageMenu{path, [this] { ran.push_back("open"); },
                                                         [this] { ran.push_back("open in new pane"); }}}));
    }

    // Turns the loop until every picture asked for is copied, or not.
    bool copied() {
        return loop.runUntil([] { return ImageActions::copiesUnderWayForTesting() == 0; }, testing::kGiveUp);
    }

    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    testing::ScratchFolder scratch;
    std::vector<std::vector<std::string>> programs;
    std::vector<std::string> ran;
};

TEST_F(ImageMenuTest, ItsItemsComeInOrderAndTheOpeningOnesAreTheCallers) {
    auto tree = menu(write("a.png", twoPixels(true)));
    std::vector<std::string> items;
    for (const ui::Node& node : tree.findAll(ui::byRole(ui::Role::menuItem) || ui::byRole(ui::Role::separator)))
        items.push_back(node.role() == ui::Role::separator ? "---" : *node.accessibilityLabel());
    EXPECT_EQ(items, (std::vector<std::string>{"Open", "Open in New Pane", "---", "Show in File Manager", "Quick Look",
                                               "---", "Copy Image", "Copy Path"}));
    EXPECT_TRUE(tree.find(ui::byLabel("Open in New Pane")).tap());
    EXPECT_TRUE(tree.find(ui::byLabel("Open")).tap());
    EXPECT_EQ(ran, (std::vector<std::string>{"open in new pane", "open"}));
    EXPECT_TRUE(programs.empty());

    // Without actions the items do nothing.
    auto bare = ui::render(ui::Menu("Picture", {ImageMenu{"/nowhere.png", {}, {}}}));
    EXPECT_TRUE(bare.find(ui::byLabel("Open")).tap());
}

TEST_F(ImageMenuTest, ShowInFileManagerSelectsAnExistingFile) {
    std::string file = write("my picture.png", twoPixels(true));
    menu(file).find(ui::byLabel("Show in File Manager")).tap();
    menu(scratch.path().string() + "/missing.png").find(ui::byLabel("Show in File Manager")).tap();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].front(), "gdbus");
    EXPECT_EQ(programs[0][programs[0].size() - 2], "['" + ui::fileURI(file) + "']");
}

TEST_F(ImageMenuTest, QuickLookAsksTheHostsWorkspaceElseTheDefaultApplication) {
    std::string first = write("a.png", twoPixels(true));
    std::string second = write("b.bmp", twoPixels(false));
    EXPECT_EQ(QuickLook().url(), std::nullopt);  // the shared one may have shown a file in an earlier test

    // No workspace handed over: the default application.
    menu(first).find(ui::byLabel("Quick Look")).tap();
    EXPECT_EQ(QuickLook::shared().url(), URL::fileURL(first));
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0], (std::vector<std::string>{"xdg-open", first}));

    // A workspace whose openers decline the file: asked first, then the default application.
    auto workspace = std::make_shared<testing::FakeWorkspace>();
    QuickLook::shared().setWorkspace(workspace);
    ImageActions::quickLook(second);
    EXPECT_EQ(workspace->openedURLs, std::vector<URL>{URL::fileURL(second)});
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[1], (std::vector<std::string>{"xdg-open", second}));

    // One that takes it shows it; nothing else opens.
    workspace->openURLResult = true;
    ImageActions::quickLook(first);
    EXPECT_EQ(workspace->openedURLs.size(), 2u);
    EXPECT_EQ(programs.size(), 2u);
    EXPECT_EQ(QuickLook::shared().url(), URL::fileURL(first));

    // A missing file is shown nowhere.
    ImageActions::quickLook(scratch.path().string() + "/missing.png");
    EXPECT_EQ(workspace->openedURLs.size(), 2u);
    EXPECT_EQ(programs.size(), 2u);
    EXPECT_EQ(QuickLook::shared().url(), URL::fileURL(first));
}

TEST_F(ImageMenuTest, QuickLookClosesThePreviewBeforeOnlyWhileItIsStillAPreview) {
    const std::string first = write("a.png", twoPixels(true)), second = write("b.png", twoPixels(true));
    auto workspace = std::make_shared<testing::FakeWorkspace>();
    workspace->openURLResult = true;
    QuickLook::shared().setWorkspace(workspace);
    // The workspace focuses the tab its opener made for the file: here, a preview tab per show.
    auto preview = [&](const std::string& file, const std::string& type = "preview.preview") {
        TabInfo tab{UUID::random(), type, file};
        workspace->tabs.push_back(OpenTab{tab, std::nullopt});
        workspace->setFocusedTab(tab);
        ImageActions::quickLook(file);
        return tab.id;
    };

    UUID a = preview(first);
    EXPECT_TRUE(workspace->closedTabs.empty());
    preview(second);
    EXPECT_EQ(workspace->closedTabs, std::vector<UUID>{a});
    // The same tab shown again stays.
    ImageActions::quickLook(second);
    EXPECT_EQ(workspace->closedTabs.size(), 1u);

    // A preview its plug-in has since turned into another kind of tab is the person's now: it stays.
    UUID c = preview(first);
    EXPECT_EQ(workspace->closedTabs.size(), 2u);
    for (OpenTab& tab : workspace->tabs)
        if (tab.info.id == c) tab.info.type = "editor.editor";
    preview(second);
    EXPECT_EQ(workspace->closedTabs.size(), 2u);
    EXPECT_EQ(QuickLook::shared().url(), URL::fileURL(second));
}

TEST_F(ImageMenuTest, CopyImagePutsThePictureThenItsFileOnThePasteboard) {
    Pasteboard& pasteboard = Pasteboard::general();
    struct Case {
        std::string name;
        bool png;
    };
    for (const Case& c : {Case{"shot.png", true}, Case{"scan 1.bmp", false}}) {
        SCOPED_TRACE(c.name);
        std::string file = write(c.name, twoPixels(c.png));
        const std::int64_t before = pasteboard.changeCount();
        menu(file).find(ui::byLabel("Copy Image")).tap();
        EXPECT_EQ(pasteboard.changeCount(), before) << "written once the picture is read";
        ASSERT_TRUE(copied());
        ASSERT_EQ(pasteboard.items().size(), 2u);
        EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{"public.png", "public.file-url"}));
        Data png = *pasteboard.data(Pasteboard::png);
        if (c.png) {
            EXPECT_EQ(png, twoPixels(true));  // byte for byte
        }
        std::optional<images::Bitmap> pixels = images::decode(png);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->rgba, testing::rgbaOfTwoPixels());
        EXPECT_EQ(pasteboard.string(Pasteboard::fileURL), URL::fileURL(file).string());
        // A paste of it takes the file.
        EXPECT_EQ(PastedImages::pictures(PastedImages::contents(pasteboard)).files, std::vector<std::string>{file});
    }
}

TEST_F(ImageMenuTest, CopyImageOfNoPictureLeavesThePasteboardAsItWas) {
    Pasteboard& pasteboard = Pasteboard::general();
    copyText("kept");
    const std::int64_t before = pasteboard.changeCount();
    std::string text = write("notes.png", Data{'n', 'o', 't', 'e'});
    Data cut = twoPixels(true);
    cut.resize(cut.size() / 2);
    std::string broken = write("cut.png", cut);
    const std::string fifo = scratch.path().string() + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {text, broken, scratch.path().string() + "/missing.png", fifo}) {
        ImageActions::copyImage(file);
        ASSERT_TRUE(copied());
    }
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.string(), "kept");

    menu(text).find(ui::byLabel("Copy Path")).tap();
    EXPECT_EQ(pasteboard.string(), text);
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"public.utf8-plain-text"});
}

TEST_F(ImageMenuTest, TheLastCopyWinsWhateverLandsFirst) {
    Pasteboard& pasteboard = Pasteboard::general();
    const std::vector<std::uint8_t> large = testing::blackPNG(2048, 2048);
    const std::string slow = write("slow.png", large);
    const std::string quick = write("quick.bmp", twoPixels(false));

    ImageActions::copyImage(quick);
    ImageActions::copyImage(slow);
    ASSERT_TRUE(copied());
    EXPECT_EQ(pasteboard.data(Pasteboard::png), large);

    ImageActions::copyImage(slow);
    ImageActions::copyImage(quick);
    ASSERT_TRUE(copied());
    EXPECT_EQ(pasteboard.string(Pasteboard::fileURL), URL::fileURL(quick).string());

    // Text copied while the picture is read stays.
    ImageActions::copyImage(quick);
    copyText("typed");
    ASSERT_TRUE(copied());
    EXPECT_EQ(pasteboard.string(), "typed");
}

// The loop keeps turning while a picture of 4096 by 4096 pixels is decoded and one of 8192 by 8192
// is refused from its header.
TEST_F(ImageMenuTest, LargePicturesAreReadOnThePoolWhileTheLoopTurns) {
    using namespace std::chrono_literals;
    Pasteboard& pasteboard = Pasteboard::general();
    const std::string huge = write("huge.png", testing::blackPNG(8192, 8192));
    const std::vector<std::uint8_t> large = testing::blackPNG(4096, 4096);
    const std::string shown = write("large.png", large);

    testing::LoopHeartbeat heartbeat(loop);
    ImageActions::copyImage(shown);
    ASSERT_TRUE(copied());
    EXPECT_EQ(pasteboard.data(Pasteboard::png), large);
    copyText("kept");
    ImageActions::copyImage(huge);
    ASSERT_TRUE(copied());
    EXPECT_EQ(pasteboard.string(), "kept") << "past the pixel limit: not copied";
    EXPECT_GT(heartbeat.beats(), 0u);
    EXPECT_LT(heartbeat.longestBusyTurn(), 2s)
        << std::chrono::duration_cast<std::chrono::milliseconds>(heartbeat.longestBusyTurn()).count() << " ms";
}

}  // namespace
}  // namespace vexo
