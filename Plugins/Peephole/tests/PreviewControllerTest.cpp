// A preview tab's controller, headless in a fake host: the empty tab's chooser, the messages, the
// viewer with its watcher and reload button, the address shown keeping name and gallery, the tab's
// close stopping the watcher, and a PDF reloaded by its watcher while it is being rewritten.

#include "Controller/FolderWatcher.h"
#include "Controller/PreviewController.h"
#include "Controller/PreviewView.h"
#include "Viewers/ImageViewer.h"
#include "Viewers/PDFViewer.h"

#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"
#include "Kit/TabContext.h"

#include "Testing/FakeHost.h"

#include "TestSupport/GiveUp.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/SmallPdfs.h"

#include "Web/Browser.h"

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/Services/Dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::peephole {
namespace {

// Builds preview controllers directly on tab contexts, without the plug-in, and observes them
// through their view, viewer and watcher and through the titles and states they report. `open`
// makes a tab on a child of the plug-in's scope and records its callbacks in `titles` and `saved`.
// Those lists are shared by all the tabs of one test, so after several opens the tests look at the
// last entry. `tab` likewise holds just the latest context, while earlier tabs' scopes stay open
// until the parent scope is disposed. Timers and posted work advance only when a test runs the
// loop.
struct PreviewControllerTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("preview");
    std::vector<std::string> titles;
    // An entry is empty when the saved bytes were absent or did not decode. The list's length also
    // counts saves, which is how tests show that nothing was written.
    std::vector<std::optional<PreviewState>> saved;
    std::shared_ptr<TabContext> tab;

    // Web previews start the web engine: its profile stays in the test's folder.
    PreviewControllerTest() { web::Browser::configure({.profile = scratch.path() / "WebData"}); }
    ~PreviewControllerTest() override {
        // The dialog service is shared by the whole process, so a panel left open here would turn
        // up in the next test's pending list.
        ui::Dialogs::shared().withdrawAllForTesting();
        scope->dispose();
        loop.loop.runUntilIdle();
    }

    // With no state the context gets no bytes at all, which is what makes it an empty tab. Each
    // call replaces `tab`, so a test that closes a tab must do so before opening the next.
    std::shared_ptr<PreviewController> open(std::optional<PreviewState> state) {
        tab = TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"}, scope->child("tab"),
                               state ? std::optional<Data>(state->encoded()) : std::nullopt,
                               [this](const std::optional<Data>& bytes) { saved.push_back(PreviewState::decode(bytes)); },
                               [this](const std::string& title) { titles.push_back(title); });
        return PreviewController::make(tab);
    }
    // The texts of the centred message or button, or nothing when the view shows something else.
    static std::string centred(const PreviewController& controller) {
        const auto& content = controller.view()->content();
        // A message or button is the view's single hosted child. Anything else, a viewer included,
        // gives an empty string, so "" does not mean that the view is blank.
        if (content.size() != 1) return "";
        auto hosting = std::dynamic_pointer_cast<ui::HostingView>(content.front());
        return hosting ? ui::Rendered(hosting).root().text() : "";
    }
    // Writes the file before returning its URL. Calling it again with the same name rewrites the
    // file in place, which the PDF test relies on to wake the watcher.
    URL file(const std::string& name, const std::string& content = "x") {
        return URL::fileURL(scratch.file(name, content).string());
    }
};

TEST_F(PreviewControllerTest, AnEmptyTabOffersTheChooserAndOpensItOnceByItself) {
    auto controller = open(std::nullopt);
    EXPECT_EQ(titles, std::vector<std::string>{"Preview"});
    EXPECT_EQ(centred(*controller), "Choose File\u2026");
    EXPECT_TRUE(controller->view()->reloadButton()->isHidden());

    auto window = ui::NativeWindow::make();
    // Entering a window is what prompts the chooser, and the panel appears once the loop has run.
    // A controller whose view is in no window does not ask by itself.
    window->setContentView(controller->view());
    loop.loop.runUntilIdle();
    ASSERT_EQ(ui::Dialogs::shared().pending().size(), 1u);
    // The request is copied, because cancelling below ends the pending entry it comes from.
    const ui::OpenPanel panel = std::get<ui::OpenPanel>(ui::Dialogs::shared().pending().front().request);
    EXPECT_EQ(panel.prompt, "Preview");
    EXPECT_EQ(panel.message, "Choose a web page, Markdown, an image or a PDF.");
    EXPECT_FALSE(panel.canChooseDirectories);
    EXPECT_FALSE(panel.allowsMultipleSelection);
    ui::Dialogs::shared().cancel(ui::Dialogs::shared().pending().front().id);

    // Moving the view to a second window repeats the event that opened the chooser. The tab is
    // still empty, so nothing but the controller's own memory of having asked keeps the panel
    // away.
    window->setContentView(nullptr);
    auto other = ui::NativeWindow::make();
    other->setContentView(controller->view());
    loop.loop.runUntilIdle();
    EXPECT_TRUE(ui::Dialogs::shared().pending().empty()) << "the chooser opens by itself only once";
    EXPECT_EQ(centred(*controller), "Choose File\u2026");

    // The once-only rule covers the automatic panel. An explicit request still opens one, unless
    // one is already up.
    controller->chooseFile();
    ASSERT_EQ(ui::Dialogs::shared().pending().size(), 1u);
    controller->chooseFile();
    EXPECT_EQ(ui::Dialogs::shared().pending().size(), 1u) << "one panel at a time";
    ui::Dialogs::shared().choose(ui::Dialogs::shared().pending().front().id, {scratch.file("data.zzq")});
    EXPECT_EQ(centred(*controller), "data.zzq can't be previewed.");
    // A file that cannot be previewed gets a message but is not taken over: the tab keeps no state
    // and its title stays "Preview".
    EXPECT_FALSE(controller->state());
    EXPECT_EQ(titles, std::vector<std::string>{"Preview"});
    other->setContentView(nullptr);
}

TEST_F(PreviewControllerTest, MessagesForWhatCannotBeShown) {
    auto nothing = open(PreviewState{URL("ftp://example.com/a.md"), {}, {}});
    EXPECT_EQ(centred(*nothing), "Nothing to preview.");
    EXPECT_TRUE(titles.empty()) << "the title does not change";
    EXPECT_FALSE(nothing->viewer());

    URL gone = URL::fileURL((scratch.path() / "gone.md").string());
    // The gallery has two entries, yet the title is the plain file name with no position, since
    // the file to show is gone.
    auto missing = open(PreviewState{gone, {}, std::vector<URL>{gone, file("b.png")}});
    EXPECT_EQ(centred(*missing), gone.path() + " isn't there any more.");
    EXPECT_EQ(titles.back(), "gone.md");
    EXPECT_FALSE(missing->watcher());
    EXPECT_TRUE(missing->view()->reloadButton()->isHidden());
    // There is no viewer and no watcher at this point, so the call has nothing to act on. It only
    // has to return quietly.
    missing->reload();

    // The file is missing here as well, so the title comes from the saved name in preference to
    // the file's own, even when just a message is shown.
    auto named = open(PreviewState{gone, "Notes", {}});
    EXPECT_EQ(titles.back(), "Notes");
    EXPECT_TRUE(saved.empty()) << "presenting the saved state saves nothing";
}

TEST_F(PreviewControllerTest, AFileGetsAViewerAndAWatcherOfItsKind) {
    struct Case {
        std::string name;
        // Whether the watcher also follows the other files in the folder. It does for Markdown and
        // HTML pages, but not for a source file.
        bool siblings;
    };
    for (const Case& c : {Case{"page.md", true}, Case{"page.html", true}, Case{"main.cpp", false}}) {
        auto controller = open(PreviewState{file(c.name), {}, {}});
        ASSERT_TRUE(controller->viewer()) << c.name;
        ASSERT_TRUE(controller->watcher()) << c.name;
        EXPECT_TRUE(controller->watcher()->isRunning());
        EXPECT_EQ(controller->watcher()->siblings(), c.siblings) << c.name;
        // The watcher holds the path with links resolved, so the expected one goes through the
        // same function; a scratch folder reached through a link would otherwise compare unequal.
        EXPECT_EQ(controller->watcher()->file(), URL::fileURL(FolderWatcher::real((scratch.path() / c.name).string())));
        EXPECT_EQ(controller->view()->content().size(), 1u);
        // Source files are shown as web pages too, so all three cases have one.
        EXPECT_TRUE(controller->web()) << c.name;
        EXPECT_EQ(titles.back(), c.name);
        // Disposed inside the loop because the next `open` replaces `tab`. The controller is still
        // held, so the missing watcher comes from the scope closing and not from the controller
        // being destroyed.
        tab->scope()->dispose();
        EXPECT_FALSE(controller->watcher()) << "closing the tab stops its watcher";
    }
}

TEST_F(PreviewControllerTest, TheReloadButtonShowsWithAViewerAndOnlyWhileThePreviewIsHovered) {
    auto empty = open(std::nullopt);
    EXPECT_TRUE(empty->view()->reloadButton()->isHidden()) << "no viewer, nothing to reload";

    auto controller = open(PreviewState{file("a.txt"), {}, {}});
    PreviewView& view = *controller->view();
    // Two separate conditions apply: `isHidden` follows whether there is a viewer, while the hover
    // flags checked next decide when an available button can be seen.
    EXPECT_FALSE(view.reloadButton()->isHidden());
    EXPECT_TRUE(view.isHoverArea) << "hovering anywhere over the preview shows the button";
    ui::Rendered button(view.reloadButton());
    EXPECT_TRUE(button.find(ui::byLabel("Reload Preview")).isShownOnHover());
    EXPECT_EQ(view.reloadButton()->pinnedTopTrailing->top, 8);
    EXPECT_EQ(view.reloadButton()->pinnedTopTrailing->trailing, 10);
    EXPECT_EQ(view.reloadButton()->frame().size, (ui::Size{26, 22}));
    // Later subviews lie on top, so the button has to come last. A viewer added after it would
    // cover it and take its clicks.
    EXPECT_EQ(view.subviews().back(), view.reloadButton()) << "the viewer lies below the button";
}

TEST_F(PreviewControllerTest, ShowingAnAddressKeepsNameAndGalleryAndSavesTheState) {
    std::vector<URL> gallery{file("a.png"), file("b.png")};
    auto controller = open(PreviewState{gallery[0], "Shots", gallery});
    controller->show(URL("http://localhost:5173/"));
    // One save for two presentations: showing the state the tab was opened with writes nothing,
    // and only the new address does.
    ASSERT_EQ(saved.size(), 1u);
    // The gallery is kept although the new address is not one of its files, and the name still
    // wins over the host in the title.
    EXPECT_EQ(*saved[0], (PreviewState{URL("http://localhost:5173/"), "Shots", gallery}));
    EXPECT_EQ(titles.back(), "Shots");
    EXPECT_FALSE(controller->watcher()) << "web addresses are not watched";

    auto empty = open(std::nullopt);
    // An empty tab has no name or gallery to carry over, so both stay unset and the title falls
    // back to the host, without its port.
    empty->show(URL("http://localhost:5173/docs"));
    EXPECT_EQ(*saved.back(), (PreviewState{URL("http://localhost:5173/docs"), {}, {}}));
    EXPECT_EQ(titles.back(), "localhost");
}

TEST_F(PreviewControllerTest, PicturesAndPdfsGetTheirViewersAndAWatcherOfTheFileAlone) {
    auto picture = open(PreviewState{file("shot.png"), {}, {}});
    EXPECT_TRUE(std::dynamic_pointer_cast<ImageViewer>(picture->viewer()));
    auto pdf = open(PreviewState{file("paper.pdf"), {}, {}});
    EXPECT_TRUE(std::dynamic_pointer_cast<PDFViewer>(pdf->viewer()));
    for (const auto& controller : {picture, pdf}) {
        ASSERT_TRUE(controller->watcher());
        EXPECT_FALSE(controller->watcher()->siblings());
        // Having no web page does not hide the reload button, which depends on there being a
        // viewer of some kind.
        EXPECT_FALSE(controller->web());
        EXPECT_FALSE(controller->view()->reloadButton()->isHidden());
    }
}

TEST_F(PreviewControllerTest, SteppingAGallerySkipsFilesThatAreGoneAndStopsAtItsEnds) {
    std::vector<URL> gallery;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) gallery.push_back(file(name));
    auto controller = open(PreviewState{gallery[1], {}, gallery});
    EXPECT_EQ(titles.back(), "b.png \u2014 2 of 5");
    // Fetched anew for each check instead of being stored, so that it reflects the viewer the
    // controller has at that moment.
    auto image = [&] { return std::dynamic_pointer_cast<ImageViewer>(controller->viewer()); };
    ASSERT_TRUE(image());

    std::filesystem::remove(gallery[2].filePath());
    // From b.png the next entry is c.png, which was just deleted, so the step goes on to d.png.
    // The missing entry is dropped, leaving four, and the title becomes 3 of 4.
    controller->step(1);
    const std::vector<URL> pruned{gallery[0], gallery[1], gallery[3], gallery[4]};
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(*saved.back(), (PreviewState{gallery[3], {}, pruned}));
    EXPECT_EQ(titles.back(), "d.png \u2014 3 of 4");
    EXPECT_EQ(image()->url(), gallery[3]) << "the same viewer shows the next picture";
    ASSERT_TRUE(controller->watcher());
    // The watcher has to move with the picture; otherwise changes to d.png would go unnoticed
    // while b.png was still being followed.
    EXPECT_EQ(controller->watcher()->file(), URL::fileURL(FolderWatcher::real(gallery[3].filePath())));
    EXPECT_FALSE(controller->watcher()->siblings());

    controller->step(1);
    // The first step reaches e.png and makes the second save. This one finds nothing further and
    // must neither wrap to a.png nor save again.
    controller->step(1);
    EXPECT_EQ(saved.size(), 2u) << "no wrap-around past the last picture";
    EXPECT_EQ(saved.back()->url, gallery[4]);

    // Backwards over two gone pictures to none: nothing moves and nothing is saved.
    std::filesystem::remove(gallery[0].filePath());
    std::filesystem::remove(gallery[1].filePath());
    // From e.png back to d.png, which still exists: this is the third save. The next step meets
    // b.png and a.png, both gone, and stays where it is.
    controller->step(-1);
    EXPECT_EQ(saved.back()->url, gallery[3]);
    controller->step(-1);
    EXPECT_EQ(saved.size(), 3u);
    // The two deleted files are still listed. Missing entries are removed only by a step that
    // finds a picture to land on, so the position stays 3 of 4.
    EXPECT_EQ(controller->state()->gallery, pruned);
    EXPECT_EQ(titles.back(), "d.png \u2014 3 of 4");
}

// A PDF rewritten in two steps while its tab shows it: the watcher's reload that reads it half
// written shows no document, not the pages the file held before, and the reload after the second
// step shows the new document whole.
TEST_F(PreviewControllerTest, APdfRewrittenInTwoStepsShowsNoStalePagesThenTheNewDocument) {
    // The page count tells the documents apart: one page before the rewrite and three after it.
    const auto pdf = [](std::size_t pages) {
        return vexo::testing::pdfOf(std::vector<vexo::testing::SmallPdfPage>(pages, vexo::testing::SmallPdfPage{300, 400}));
    };
    auto controller = open(PreviewState{file("paper.pdf", pdf(1)), {}, {}});
    auto viewer = std::dynamic_pointer_cast<PDFViewer>(controller->viewer());
    ASSERT_TRUE(viewer);
    // Waits for the viewer to finish reading, or gives false when the time limit runs out, so a
    // stuck read fails the assertion instead of hanging the test.
    const auto read = [&] { return loop.loop.runUntil([&] { return !viewer->isReading(); }, vexo::testing::kGiveUp); };
    // Kernel events reach the loop in their own time: wait for the watcher's scheduled reload, then
    // let the manual clock run it and the quiet after it pass.
    const auto reloaded = [&] {
        // Returning false here means that the watcher never noticed the change, which keeps that
        // failure apart from a slow read.
        if (!loop.loop.runUntil([&] { return controller->watcher()->pending(); }, vexo::testing::kGiveUp)) return false;
        loop.loop.runUntilIdle();
        loop.loop.advance(std::chrono::seconds(1));
        return read();
    };
    // The first read must be over before the file changes; otherwise the one-page document might
    // never be shown and there would be no old pages to go stale.
    ASSERT_TRUE(read());
    ASSERT_EQ(viewer->column()->pages().size(), 1u);

    const std::string next = pdf(3);
    // The first 20 bytes of the new file are too few to make a document, which stands in for a
    // writer caught halfway.
    file("paper.pdf", next.substr(0, 20));
    ASSERT_TRUE(reloaded());
    EXPECT_FALSE(viewer->hasDocument());
    EXPECT_TRUE(viewer->column()->pages().empty());

    // Writing the same document in full is a second change to the file, so it needs its own event
    // and reload before the pages are counted.
    file("paper.pdf", next);
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(viewer->column()->pages().size(), 3u);
    // The failed read in between must not cost the tab its viewer: the object fetched at the start
    // is the one that shows the three pages.
    EXPECT_EQ(controller->viewer(), viewer) << "the same viewer reloads";
}

}  // namespace
}  // namespace vexo::peephole
