// The PDF viewer, headless with poppler's tools: the column of pages, the page shown kept across a
// reload and restored with the tab, a file read while half written, tools kept waiting, a reload
// during a read, and what is no PDF.

#include "Viewers/PDFViewer.h"
#include "Viewers/PageColumn.h"

#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

#include "Testing/FakeHost.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/SmallPdfs.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace vexo::peephole {
namespace {

using vexo::testing::kGiveUp;

// Runs the PDF viewer without a window, on small generated files and with poppler's command-line
// tools. Reads run in the background, so the tests open a viewer, keep the loop running until
// isReading() turns false, and only then look at the pages. Tests can replace a tool with a shell
// script to make a read slow or keep it from ending. The tab kept in the fixture belongs to the
// viewer opened last and is what saves or restores the page.
struct PDFViewerTest : ::testing::Test {
    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("preview");
    std::shared_ptr<TabContext> tab;
    int viewStateChanges = 0;

    // This runs before the members are destroyed, so work that disposal leaves on the loop
    // finishes while the host and the scratch folder still exist.
    ~PDFViewerTest() override {
        scope->dispose();
        fixture.loop.runUntilIdle();
    }

    URL document(const std::string& name, int pages) {
        // Each page is 300 by 400 points with a blue strip 40 points high along its bottom edge,
        // so there is something to draw.
        std::ofstream((scratch.path() / name).string()) << vexo::testing::pdfOf(std::vector<vexo::testing::SmallPdfPage>(
            static_cast<std::size_t>(pages), vexo::testing::SmallPdfPage{300, 400, 0, "0 0 1 rg 0 0 300 40 re f"}));
        return URL::fileURL((scratch.path() / name).string());
    }
    std::shared_ptr<PDFViewer> open(const URL& url, std::optional<TabContext::ViewState> viewState = std::nullopt,
                                    images::PdfTools tools = {}) {
        // Every call replaces the fixture's tab, so viewWasPlaced() for one viewer has to come
        // before the next open().
        tab = TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"}, scope->child("tab"), std::nullopt,
                               std::move(viewState), [](const std::optional<Data>&) {}, [](const std::string&) {},
                               [this] { ++viewStateChanges; });
        auto viewer = PDFViewer::make(tab, PreviewState{url, {}, {}}, std::move(tools));
        // 316 is the page width of 300 plus a margin of 8 on each side, so pages appear at their
        // own size.
        viewer->view()->setFrame({{0, 0}, {316, 300}});
        return viewer;
    }
    // A stand-in for one of poppler's tools: a shell script in the test's folder.
    std::string tool(const std::string& name, const std::string& script) {
        const std::filesystem::path path = scratch.file(name, "#!/bin/sh\n" + script + "\n");
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    bool read(const PDFViewer& viewer) {
        return fixture.loop.runUntil([&] { return !viewer.isReading(); }, kGiveUp);
    }
    // An empty column also gives true, so this check needs one beside it that there is a document
    // or a number of pages.
    static bool allDrawn(const PDFViewer& viewer) {
        const auto& pages = viewer.column()->pages();
        return std::ranges::all_of(pages, [](const PageColumn::Page& page) { return page.picture != nullptr; });
    }
};

TEST_F(PDFViewerTest, PagesFillTheWidthInOneColumnAndAreAllDrawn) {
    auto viewer = open(document("three.pdf", 3));
    ASSERT_TRUE(read(*viewer));
    ASSERT_TRUE(viewer->hasDocument());
    ASSERT_EQ(viewer->column()->pages().size(), 3u);
    EXPECT_TRUE(allDrawn(*viewer));
    // The second page starts below the top margin, the first page and one gap: 8 + 400 + 8 = 416.
    EXPECT_EQ(viewer->column()->pages()[1].frame, (ui::Rect{{8, 416}, {300, 400}}));
    // Three pages with a gap after each, below the top margin: 8 + 3 × (400 + 8) = 1232.
    EXPECT_EQ(viewer->column()->frame().size, (ui::Size{316, 1232}));
    EXPECT_EQ(viewer->pageIndex(), 0);
    EXPECT_NE(viewer->column()->html({}).find("data:image/png;base64,"), std::string::npos);

    viewer->goTo(2);
    EXPECT_EQ(viewer->pageIndex(), 2);
    EXPECT_EQ(viewStateChanges, 1);
    // Indexes start at 0, so 3 is the first one past the end of a three-page document.
    viewer->goTo(3);
    EXPECT_EQ(viewer->pageIndex(), 2) << "a page the document lacks is ignored";

    viewer->reload();
    ASSERT_TRUE(read(*viewer));
    EXPECT_EQ(viewer->pageIndex(), 2) << "a reload keeps the page";
    std::optional<TabContext::ViewState> captured = tab->captureViewState();
    ASSERT_TRUE(captured);
    // The page index is stored as decimal text, here the single character 2.
    EXPECT_EQ(captured->at("page"), (Data{'2'}));
}

TEST_F(PDFViewerTest, PagesFollowTheWidthTheViewGetsLater) {
    auto viewer = open(document("one.pdf", 1));
    // The view has no width while the file is read, so the pages cannot be laid out for good until
    // the frame below is set.
    viewer->view()->setFrame({});
    ASSERT_TRUE(read(*viewer));
    viewer->view()->setFrame({{0, 0}, {616, 300}});
    // A width of 616 less the two margins leaves 600, twice the page's width, so the height
    // doubles to 800 and the column is 8 + 800 + 8 = 816 high.
    EXPECT_EQ(viewer->column()->pages()[0].frame, (ui::Rect{{8, 8}, {600, 800}}));
    EXPECT_EQ(viewer->column()->frame().size, (ui::Size{616, 816}));
}

TEST_F(PDFViewerTest, ARestoredTabOpensAtItsPage) {
    URL file = document("five.pdf", 5);
    auto restored = open(file, TabContext::ViewState{{"page", Data{'3'}}});
    // The state is restored before the read has ended, so the viewer has to hold on to the page
    // until there is a document to show it in.
    tab->viewWasPlaced();
    ASSERT_TRUE(read(*restored));
    EXPECT_EQ(restored->pageIndex(), 3);

    // Index 9 lies beyond the five pages, so the viewer stays on the first page instead of moving
    // to the last.
    auto beyond = open(file, TabContext::ViewState{{"page", Data{'9'}}});
    tab->viewWasPlaced();
    ASSERT_TRUE(read(*beyond));
    EXPECT_EQ(beyond->pageIndex(), 0);

    // Restored once the document is shown: on a later pass of the main loop.
    auto late = open(file, TabContext::ViewState{{"page", Data{'1'}}});
    ASSERT_TRUE(read(*late));
    tab->viewWasPlaced();
    // Still on the first page right after the call: the move needs a pass of the loop, which the
    // wait below provides.
    EXPECT_EQ(late->pageIndex(), 0);
    ASSERT_TRUE(fixture.loop.runUntil([&] { return late->pageIndex() == 1; }, kGiveUp));
}

TEST_F(PDFViewerTest, AReloadThatFindsTheFileHalfWrittenShowsNoDocumentThenThePageItHad) {
    URL file = document("five.pdf", 5);
    const std::string whole = vexo::testing::fileContents(file.filePath());
    auto viewer = open(file);
    ASSERT_TRUE(read(*viewer));
    viewer->goTo(3);

    // Only the first 20 bytes remain, as a reader would find them while another program is still
    // writing the file.
    scratch.file("five.pdf", whole.substr(0, 20));
    viewer->reload();
    ASSERT_TRUE(read(*viewer));
    EXPECT_FALSE(viewer->hasDocument()) << "the pages of what the file held before are not shown";
    EXPECT_TRUE(viewer->column()->pages().empty());
    // No page is reported while there is no document, yet index 3 must be remembered for the
    // reload that succeeds.
    EXPECT_EQ(viewer->pageIndex(), std::nullopt);

    scratch.file("five.pdf", whole);
    viewer->reload();
    ASSERT_TRUE(read(*viewer));
    ASSERT_TRUE(viewer->hasDocument());
    EXPECT_EQ(viewer->pageIndex(), 3) << "the page shown before the file was rewritten";
    EXPECT_TRUE(allDrawn(*viewer));
}

TEST_F(PDFViewerTest, ToolsKeptWaitingLongerThanTheirLimitStillShowTheDocument) {
    // As on a busy machine: the tools get no processor for longer than their limit, then do their
    // little work.
    const images::PdfTools waiting{.pdfinfo = tool("waiting-pdfinfo", "sleep 0.5; exec pdfinfo \"$@\""),
                                   .pdftoppm = tool("waiting-pdftoppm", "sleep 0.5; exec pdftoppm \"$@\""),
                                   .processorLimit = std::chrono::milliseconds(400)};
    // Each script sleeps 500 ms against a limit of 400 ms. Sleeping uses no processor time, so a
    // limit on processor time lets the tools finish, where one on elapsed time would end them.
    auto viewer = open(document("one.pdf", 1), std::nullopt, waiting);
    ASSERT_TRUE(read(*viewer));
    EXPECT_TRUE(viewer->hasDocument());
    EXPECT_TRUE(allDrawn(*viewer));
}

TEST_F(PDFViewerTest, AReloadEndsTheReadItReplacesWhichNeverLands) {
    // The first read waits until it is ended; every later one reads at once.
    const std::string pid = (scratch.path() / "first.pid").string();
    // The pid file doubles as a marker: the first run finds none, writes its process number and
    // turns into a long sleep, and later runs see the file and start the real pdfinfo. Because
    // exec keeps the process number, the number in the file is that of the sleeping process.
    const images::PdfTools tools{
        .pdfinfo = tool("first-waits", "if [ ! -e '" + pid + "' ]; then echo $$ > '" + pid +
                                           "'; exec sleep 600; fi; exec pdfinfo \"$@\"")};
    auto viewer = open(document("three.pdf", 3), std::nullopt, tools);
    // The shell creates the file before echo fills it, so the test waits for the newline that
    // shows the number is complete.
    ASSERT_TRUE(fixture.loop.runUntil([&] { return vexo::testing::fileContents(pid).ends_with("\n"); }, kGiveUp));
    const pid_t first = std::stoi(vexo::testing::fileContents(pid));

    viewer->reload();
    ASSERT_TRUE(read(*viewer));
    EXPECT_EQ(viewer->column()->pages().size(), 3u);
    // Signal 0 only asks whether the process exists. An ended child still exists until its parent
    // collects it, so the loop keeps running while the test waits.
    EXPECT_TRUE(fixture.loop.runUntil([&] { return ::kill(first, 0) != 0; }, kGiveUp)) << "the replaced read still runs";
    // Anything the replaced read still had queued runs here, and the checks after it show that it
    // changed nothing.
    fixture.loop.runUntilIdle();
    EXPECT_EQ(viewer->column()->pages().size(), 3u);
    EXPECT_TRUE(allDrawn(*viewer));
}

TEST_F(PDFViewerTest, WhatIsNoReadablePdfShowsNoDocument) {
    scratch.file("text.pdf", "not a PDF");
    URL fifo = URL::fileURL((scratch.path() / "pipe.pdf").string());
    ASSERT_EQ(mkfifo(fifo.filePath().c_str(), 0600), 0);
    for (const URL& url : {URL::fileURL((scratch.path() / "text.pdf").string()), fifo}) {
        auto viewer = open(url);
        // The wait is a check in itself: a read that opened the FIFO could block for want of a
        // writer and never end.
        ASSERT_TRUE(read(*viewer)) << url.path();
        EXPECT_FALSE(viewer->hasDocument()) << url.path();
        EXPECT_EQ(viewer->pageIndex(), std::nullopt);
        EXPECT_TRUE(viewer->column()->pages().empty());
    }
}

}  // namespace
}  // namespace vexo::peephole
