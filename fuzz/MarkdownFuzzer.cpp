// Fuzzes the markdown of agents' replies: any text gives blocks and inline runs, never a crash;
// the runs only ever drop markup, never add text, and no run links anything but a web address.

#include "Markdown/InlineText.h"
#include "Markdown/MarkdownBlock.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vexo::markdown;

namespace {

bool isWebAddress(std::string_view url) {
    std::string lower(url.substr(0, 8));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MarkdownBlock::parse(text);
    const InlineText runs = readInline(text);
    std::size_t shown = 0;
    for (const InlineRun& run : runs) {
        shown += run.text.size();
        if (run.text.empty()) std::abort();
        if (run.link && !isWebAddress(*run.link)) std::abort();
    }
    // An escaped line feed keeps its line feed and drops the backslash; nothing else grows.
    if (shown > size) std::abort();
    return 0;
}
