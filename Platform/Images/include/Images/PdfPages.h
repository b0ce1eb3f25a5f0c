#pragma once

// Pages of a PDF: how many there are and how large, and one page drawn as a picture. Poppler's
// command-line tools (pdfinfo, pdftoppm) do the reading in a child process with a limit on its
// processor time, so a document that loops stops at the limit and never takes the caller down with
// it, while a readable one is read however long a busy machine keeps the tool waiting. A reader that
// no longer wants the answer ends the run through a ProcessCancel. Blocking; any thread but the main
// one.

#include "Images/Bitmap.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::base {
class ProcessCancel;
}

namespace vexo::images {

// A page's size as shown, in points (1/72 inch), its rotation applied.
struct PdfPageSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PdfPageSize&, const PdfPageSize&) = default;
};

struct PdfTools {
    // Programs by name on PATH, or by path.
    std::string pdfinfo = "pdfinfo";
    std::string pdftoppm = "pdftoppm";
    // The processor time each run may use; a run that uses it up is ended (its whole process group)
    // and counts as a failure.
    std::chrono::milliseconds processorLimit{10'000};
    // A run that does no work, as a tool blocked on a file system that stopped answering, is ended
    // all the same after this long, so it never holds a worker thread for good.
    std::chrono::milliseconds waitLimit{300'000};
};

// The sizes of every page in order (so the page count too); nothing when the file is no regular
// file or no readable PDF, the tool is missing, it used up its limit, or `cancel` ended it.
std::optional<std::vector<PdfPageSize>> pdfPageSizes(const std::filesystem::path& file, const PdfTools& tools = {},
                                                    const std::shared_ptr<base::ProcessCancel>& cancel = nullptr);

// Page `page` (from 1) drawn so that its longer side is `longerSide` pixels; nothing when the page
// does not exist, cannot be drawn within the limit, or `cancel` ended the drawing.
std::optional<Bitmap> renderPdfPage(const std::filesystem::path& file, int page, int longerSide,
                                    const PdfTools& tools = {},
                                    const std::shared_ptr<base::ProcessCancel>& cancel = nullptr);

}  // namespace vexo::images
