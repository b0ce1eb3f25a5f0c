// PDF page counts, sizes and pictures through poppler's tools, each run bounded in processor time.

#include "Images/PdfPages.h"

#include "Base/Process.h"
#include "Base/ProgramSearch.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <sstream>
#include <system_error>

namespace vexo::images {

namespace {

// Reads page sizes and renders single pages by running poppler's command line tools. Both public
// functions go through runTool, which finds the executable, applies the limits and the cancel
// handle, and returns the standard output only for a clean exit. pdfPageSizes then parses that
// output as text, while renderPdfPage passes it to decode as a PNG. Failures along the way come
// back as an empty optional, without telling the causes apart.
std::optional<std::string> program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    // A name with a slash was returned as it stands above; only bare names are searched for, in a
    // fixed pair of folders when PATH is unset.
    std::optional<std::filesystem::path> found = base::findProgram(name, path ? path : "/usr/bin:/bin");
    if (!found) return std::nullopt;
    return found->string();
}

std::optional<std::vector<std::uint8_t>> runTool(const std::string& name, const std::filesystem::path& file,
                                                 std::vector<std::string> arguments, const PdfTools& tools,
                                                 const std::shared_ptr<base::ProcessCancel>& cancel) {
    // Only a regular file: a FIFO or a device would keep the tool waiting, doing no work, until its
    // wait limit.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::optional<std::string> executable = program(name);
    if (!executable) return std::nullopt;
    base::RunResult run = base::runProcess({.command = {.executable = *executable, .arguments = std::move(arguments)},
                                            .timeout = tools.waitLimit,
                                            .processorLimit = tools.processorLimit,
                                            .cancel = cancel});
    // Output from a run that timed out or failed may be incomplete, so it is dropped entirely.
    if (!run.started || run.timedOut || run.status != 0) return std::nullopt;
    return std::move(run.output);
}

// A number of pdfinfo's output ("612", "595.276").
std::optional<double> number(const std::string& word) {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be consumed: "595.276" passes, but "612pts" and an empty word do not.
    // from_chars ignores the locale, so the point is always the decimal sign.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<PdfPageSize>> pdfPageSizes(const std::filesystem::path& file, const PdfTools& tools,
                                                    const std::shared_ptr<base::ProcessCancel>& cancel) {
    // "-l" past the last page lists every page: "Page    2 size:  300 x 200 pts" and "Page    2 rot:   90".
    std::optional<std::vector<std::uint8_t>> output =
        runTool(tools.pdfinfo, file, {"-f", "1", "-l", "2147483647", "--", file.string()}, tools, cancel);
    if (!output) return std::nullopt;
    std::istringstream lines(std::string(output->begin(), output->end()));
    std::optional<long> count;
    // Sizes and rotations come on separate lines, so both are gathered by page number and joined
    // after the loop. The map's ascending order is what the numbering check below relies on.
    std::map<long, PdfPageSize> sizes;
    std::map<long, long> rotations;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first;
        if (first == "Pages:") {
            long pages = -1;
            if (words >> pages && pages >= 0) count = pages;
            continue;
        }
        if (first != "Page") continue;
        long page = 0;
        words >> page >> second;
        if (second == "size:") {
            std::string width, by, height;
            words >> width >> by >> height;
            std::optional<double> w = number(width), h = number(height);
            // A malformed size line stores nothing, which later makes the page total disagree and
            // the whole call fail.
            if (w && h && by == "x") sizes[page] = {*w, *h};
        } else if (second == "rot:") {
            long degrees = 0;
            if (words >> degrees) rotations[page] = degrees;
        }
    }
    // A partial list is refused as a whole. A document that reports 0 pages passes and gives an
    // empty vector, not an empty optional.
    if (!count || static_cast<long>(sizes.size()) != *count) return std::nullopt;
    std::vector<PdfPageSize> pages;
    for (auto [page, size] : sizes) {
        // Catches gaps that the total alone would miss: pages 1 and 3 with a count of 2 fail here
        // at 3.
        if (page != static_cast<long>(pages.size()) + 1) return std::nullopt;
        // Brings the angle into 0 to 359, so -90 becomes 270. A page without a rotation line reads
        // as 0, because the map lookup inserts a zero.
        const long quarter = ((rotations[page] % 360) + 360) % 360;
        // Sizes are reported as displayed: 300 by 200 turned by 90 becomes 200 by 300.
        if (quarter == 90 || quarter == 270) std::swap(size.width, size.height);
        pages.push_back(size);
    }
    return pages;
}

std::optional<Bitmap> renderPdfPage(const std::filesystem::path& file, int page, int longerSide,
                                    const PdfTools& tools, const std::shared_ptr<base::ProcessCancel>& cancel) {
    // Pages count from 1. A page past the end is not checked here and is left to the tool.
    if (page < 1 || longerSide < 1) return std::nullopt;
    const std::string at = std::to_string(page);
    // Without an output name pdftoppm writes the one picture to standard output.
    std::optional<std::vector<std::uint8_t>> png =
        runTool(tools.pdftoppm, file,
                {"-f", at, "-l", at, "-png", "-scale-to", std::to_string(longerSide), "-singlefile", "--", file.string()},
                tools, cancel);
    // A successful exit can still come with no picture, so empty output is refused before
    // decoding, where the pixel limit applies.
    if (!png || png->empty()) return std::nullopt;
    return decode(*png);
}

}  // namespace vexo::images
