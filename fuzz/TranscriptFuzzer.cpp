// Fuzzes the readers of Claude Code transcripts: the index's summary of a file, the tail reader's
// messages, the condensing of long lines, and the text rules that shape titles and previews.
// Nothing may crash; a one-line preview holds no line feed; a condensed JSON text is still JSON.

#include "LineCondenser.h"
#include "Recent.h"
#include "TranscriptIndex.h"

#include "Base/JsonParser.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using vexo::strands::TranscriptIndex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int fd = ::memfd_create("transcript", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        TranscriptIndex::read(path, static_cast<std::int64_t>(size), vexo::Date{});
        vexo::strands::Recent::messages(path, 20, true);
    }
    ::close(fd);

    // Small limits, so that short inputs reach every rule of the condenser.
    vexo::transcripts::LineCondenser condenser({.keep = 8, .limit = 4096});
    condenser.reset();
    for (std::size_t at = 0; at < text.size(); at += 5) condenser.feed(text.substr(at, 5));
    std::optional<std::string_view> condensed = condenser.finish();
    bool json = true;
    try {
        vexo::base::parseJson(text);
    } catch (const vexo::base::JsonError&) {
        json = false;
    }
    if (json && condensed) {
        try {
            vexo::base::parseJson(*condensed);
        } catch (const vexo::base::JsonError&) {
            std::abort();
        }
    }

    TranscriptIndex::stringValue(R"("cwd":")", text);
    if (TranscriptIndex::oneLine(text).find('\n') != std::string::npos) std::abort();
    if (TranscriptIndex::firstLine(text).find('\n') != std::string::npos) std::abort();
    return 0;
}
