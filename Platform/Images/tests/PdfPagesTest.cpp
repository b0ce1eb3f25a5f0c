// Tests of PDF pages through poppler's tools: counts, sizes, a page's picture and the time limit.

#include "Images/PdfPages.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/ScratchFolder.h"

namespace vexo::images {
namespace {

namespace fs = std::filesystem;
using vexo::testing::ScratchFolder;

// A PDF of empty pages with these media boxes and rotations, its cross-reference table exact.
std::string pdfOf(const std::vector<std::pair<PdfPageSize, int>>& pages) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (const auto& [size, rotation] : pages)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(int(size.width)) + " " +
                          std::to_string(int(size.height)) + "] /Rotate " + std::to_string(rotation) + " >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return out;
}

TEST(PdfPages, CountsAndMeasuresEveryPageAndDrawsOne) {
    ScratchFolder folder;
    std::ofstream(folder / "three.pdf") << pdfOf({{{612, 792}, 0}, {{300, 200}, 0}, {{300, 200}, 90}});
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
    std::ofstream(folder / "three.pdf") << pdfOf({{{612, 792}, 0}});
    const fs::path stuck = folder / "stuck-renderer";
    std::ofstream(stuck) << "#!/bin/sh\nexec sleep 600\n";
    ::chmod(stuck.c_str(), 0755);
    const PdfTools tools{.pdfinfo = stuck.string(), .pdftoppm = stuck.string(), .timeLimit = std::chrono::milliseconds(200)};
    EXPECT_FALSE(pdfPageSizes(folder / "three.pdf", tools));
    EXPECT_FALSE(renderPdfPage(folder / "three.pdf", 1, 100, tools));
}

}  // namespace
}  // namespace vexo::images
