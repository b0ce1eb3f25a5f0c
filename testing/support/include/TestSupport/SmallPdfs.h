#pragma once

// Small valid PDFs for tests of code that reads them: pages of given sizes and rotations, each
// with an optional content stream, and a cross-reference table whose offsets are exact.

#include <string>
#include <vector>

namespace vexo::testing {

struct SmallPdfPage {
    int width = 612;
    int height = 792;
    int rotation = 0;
    // PDF drawing operators, e.g. "0 0 1 rg 0 692 612 100 re f" (a blue band along the top).
    std::string content;
};

inline std::string pdfOf(const std::vector<SmallPdfPage>& pages) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    std::vector<std::string> streams;
    for (const SmallPdfPage& page : pages) {
        std::string contents;
        if (!page.content.empty()) {
            contents = " /Contents " + std::to_string(3 + pages.size() + streams.size()) + " 0 R";
            streams.push_back("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" + page.content + "\nendstream");
        }
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) + " " +
                          std::to_string(page.height) + "] /Rotate " + std::to_string(page.rotation) + contents + " >>");
    }
    objects.insert(objects.end(), streams.begin(), streams.end());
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
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) +
           "\n%%EOF\n";
    return out;
}

}  // namespace vexo::testing
