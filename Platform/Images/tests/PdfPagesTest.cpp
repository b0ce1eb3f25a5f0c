// Tests of PDF pages through poppler's tools: counts, sizes, a page's picture, the processor limit
// and the cancellation.

#include "Images/PdfPages.h"

#include "Base/Process.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/ScratchFolder.h"
#include "TestSupport/SmallPdfs.h"

namespace vexo::images {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vexo::testing::pdfOf;
using vexo::testing::ScratchFolder;

TEST(PdfPages, CountsAndMeasuresEveryPageAndDrawsOne) {
    ScratchFolder folder;
    std::ofstream(folder / "three.pdf") << pdfOf({{612, 792}, {300, 200}, {300, 200, 90}});
    const auto sizes = pdfPageSizes(folder / "three.pdf");
    ASSERT_TRUE(sizes);
    EXPECT_EQ(*sizes, (std::vector<PdfPageSize>{{612, 792}, {300, 200}, {200, 300}}));  // the last one turned

    const std::optional<Bitmap> second = renderPdfPage(folder / "three.pdf", 2, 150);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 150);
    EXPECT_EQ(second->height, 100);
    ASSERT_EQ(second->rgba.size(), 150u * 100 * 4);
    EXPECT_EQ(second->rgba[0], 255);  // an empty page is white
    EXPECT_FALSE(renderPdfPage(folder / "three.pdf", 4, 150));
    EXPECT_FALSE(renderPdfPage(folder / "three.pdf", 0, 150));
}

TEST(PdfPages, WhatIsNoPdfGivesNothing) {
    ScratchFolder folder;
    std::ofstream(folder / "notes.pdf") << "just some notes";
    // A FIFO would keep the tool waiting for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
    for (const fs::path& file : {folder / "notes.pdf", folder / "missing.pdf", folder / "-l.pdf", folder / "pipe.pdf"}) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(pdfPageSizes(file));
        EXPECT_FALSE(renderPdfPage(file, 1, 100));
    }
    EXPECT_FALSE(pdfPageSizes(folder / "notes.pdf", {.pdfinfo = "no-such-pdf-tool"}));
}

// A stand-in for a tool: a shell script in the folder.
fs::path tool(const ScratchFolder& folder, const std::string& name, const std::string& script) {
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(PdfPages, AToolThatNeverFinishesIsStoppedAtTheLimit) {
    // A document that keeps the renderer busy forever, as a looping page tree would.
    ScratchFolder folder;
    std::ofstream(folder / "three.pdf") << pdfOf({{612, 792}});
    const fs::path stuck = tool(folder, "stuck-renderer", "while :; do :; done");
    const PdfTools tools{.pdfinfo = stuck.string(), .pdftoppm = stuck.string(), .processorLimit = 200ms};
    EXPECT_FALSE(pdfPageSizes(folder / "three.pdf", tools));
    EXPECT_FALSE(renderPdfPage(folder / "three.pdf", 1, 100, tools));

    // One that waits doing nothing, as on a file system that stopped answering.
    const fs::path waiting = tool(folder, "waiting-tool", "exec sleep 600");
    const PdfTools idle{.pdfinfo = waiting.string(), .pdftoppm = waiting.string(), .waitLimit = 200ms};
    EXPECT_FALSE(pdfPageSizes(folder / "three.pdf", idle));
    EXPECT_FALSE(renderPdfPage(folder / "three.pdf", 1, 100, idle));
}

TEST(PdfPages, AToolKeptWaitingLongerThanTheLimitStillAnswers) {
    // As on a busy machine: the tools get no processor for longer than their limit, then do their
    // little work.
    ScratchFolder folder;
    std::ofstream(folder / "one.pdf") << pdfOf({{300, 200}});
    const PdfTools tools{.pdfinfo = tool(folder, "waiting-pdfinfo", "sleep 0.5; exec pdfinfo \"$@\"").string(),
                         .pdftoppm = tool(folder, "waiting-pdftoppm", "sleep 0.5; exec pdftoppm \"$@\"").string(),
                         .processorLimit = 400ms};
    EXPECT_EQ(pdfPageSizes(folder / "one.pdf", tools), (std::vector<PdfPageSize>{{300, 200}}));
    const std::optional<Bitmap> page = renderPdfPage(folder / "one.pdf", 1, 150, tools);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 150);
}

TEST(PdfPages, ACancelledReadEndsItsTool) {
    ScratchFolder folder;
    std::ofstream(folder / "one.pdf") << pdfOf({{300, 200}});
    const fs::path waiting = tool(folder, "waiting-tool", "exec sleep 600");
    const PdfTools tools{.pdfinfo = waiting.string(), .pdftoppm = waiting.string()};
    auto cancel = std::make_shared<base::ProcessCancel>();
    cancel->cancel();
    EXPECT_FALSE(pdfPageSizes(folder / "one.pdf", tools, cancel));
    EXPECT_FALSE(renderPdfPage(folder / "one.pdf", 1, 100, tools, cancel));
}

}  // namespace
}  // namespace vexo::images
