// Tests of PDF pages through poppler's tools: counts, sizes, a page's picture and the time limit.

#include "Images/PdfPages.h"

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
    for (const fs::path& file : {folder / "notes.pdf", folder / "missing.pdf", folder / "-l.pdf"}) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(pdfPageSizes(file));
        EXPECT_FALSE(renderPdfPage(file, 1, 100));
    }
    EXPECT_FALSE(pdfPageSizes(folder / "notes.pdf", {.pdfinfo = "no-such-pdf-tool"}));
}

TEST(PdfPages, AToolThatNeverFinishesIsStoppedAtTheLimit) {
    // A document that keeps the renderer busy forever, as a looping page tree would.
    ScratchFolder folder;
    std::ofstream(folder / "three.pdf") << pdfOf({{612, 792}});
    const fs::path stuck = folder / "stuck-renderer";
    std::ofstream(stuck) << "#!/bin/sh\nexec sleep 600\n";
    ::chmod(stuck.c_str(), 0755);
    const PdfTools tools{.pdfinfo = stuck.string(), .pdftoppm = stuck.string(), .timeLimit = std::chrono::milliseconds(200)};
    EXPECT_FALSE(pdfPageSizes(folder / "three.pdf", tools));
    EXPECT_FALSE(renderPdfPage(folder / "three.pdf", 1, 100, tools));
}

}  // namespace
}  // namespace vexo::images
