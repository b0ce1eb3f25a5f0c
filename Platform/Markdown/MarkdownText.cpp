// Trimming and line splitting as the markdown grammar counts them.

#include "Markdown/MarkdownText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vexo::markdown {

namespace {

// Trims and splits UTF-8 lines without copying, so the text behind the returned views must outlive
// them. A carriage return is a control character, not a space separator, and so survives trimming.
// Ill-formed bytes reach the c >= 0 test as a negative value from U8_NEXT or U8_PREV, and trimming
// stops there.
bool isLineSpace(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

}  // namespace

std::string_view trimmedLine(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (!isLineSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // On a blank line start has already reached length, so this loop is skipped and the view is
    // empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, start, previous, c);
        if (!isLineSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, feed - start));
        // After a final line feed start equals the size, which substr accepts, giving an empty
        // piece.
        start = feed + 1;
    }
}

}  // namespace vexo::markdown
