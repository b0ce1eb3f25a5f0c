// Emphasis between single or doubled markers that may not touch a word, matched in one pass. It
// gives what the patterns `(?<![\w])__(.+?)__(?![\w])`, `(?<![\*\w])\*(?!\s)(.+?)(?<!\s)\*(?![\*\w])`
// and `(?<![\w])_(?!\s)(.+?)(?<!\s)_(?![\w])` give, but a regular expression tries every opening
// marker against the rest of its line, so a paragraph of unmatched markers ("*a *a *a ...") costs
// the square of its length; here each opening marker looks up its closing one in a table made once.

#include "MarkdownParts.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace vexo::peephole::markdownparts {

namespace {

constexpr std::size_t none = std::string_view::npos;

// Word characters as ICU's `\w` reads them.
bool isWord(UChar32 c) {
    if (c < 0) return false;
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const std::int32_t mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// White space as ICU's `\s` reads it: tab, line feed, form feed, carriage return and separators.
bool isSpace(UChar32 c) {
    if (c < 0) return false;
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0;
}

// What a regular expression's dot does not match.
bool isLineTerminator(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

class Text {
public:
    explicit Text(std::string_view text)
        : bytes_(reinterpret_cast<const std::uint8_t*>(text.data())), size_(static_cast<std::int32_t>(text.size())) {}

    // The character starting at `at` and its length; none (-1) at the end. A broken sequence reads
    // as U+FFFD, as ICU reads it.
    UChar32 at(std::size_t from, std::size_t* length = nullptr) const {
        auto offset = static_cast<std::int32_t>(from);
        if (offset >= size_) return -1;
        UChar32 c = 0;
        U8_NEXT(bytes_, offset, size_, c);
        if (length) *length = static_cast<std::size_t>(offset) - from;
        return c < 0 ? 0xFFFD : c;
    }
    // The character ending at `at`; none (-1) at the start.
    UChar32 before(std::size_t end) const {
        auto offset = static_cast<std::int32_t>(end);
        if (offset <= 0) return -1;
        UChar32 c = 0;
        U8_PREV(bytes_, 0, offset, c);
        return c < 0 ? 0xFFFD : c;
    }

private:
    const std::uint8_t* bytes_;
    std::int32_t size_;
};

}  // namespace

std::string flankedEmphasis(const std::string& text, const FlankedMarkers& markers) {
    const std::string_view source = text;
    const std::size_t size = source.size();
    const std::size_t width = markers.marker.size();
    if (size < 2 * width + 1 || source.find(markers.marker) == none) return text;
    const Text chars(source);
    auto sideBlocks = [&](UChar32 c) { return isWord(c) || (markers.starsBlock && c == '*'); };
    auto markerAt = [&](std::size_t at) { return source.compare(at, width, markers.marker) == 0; };
    auto closesAt = [&](std::size_t at) {
        if (!markerAt(at)) return false;
        if (markers.innerNotSpace && isSpace(chars.before(at))) return false;
        return !sideBlocks(chars.at(at + width));
    };

    // For every place, the first closing marker and the first line break at or after it.
    std::vector<std::size_t> nextClose(size + 1, none);
    std::vector<std::size_t> nextBreak(size + 1, none);
    for (std::size_t at = size; at-- > 0;) {
        nextClose[at] = closesAt(at) ? at : nextClose[at + 1];
        std::size_t length = 0;
        const bool lead = (static_cast<std::uint8_t>(source[at]) & 0xC0) != 0x80;
        nextBreak[at] = lead && isLineTerminator(chars.at(at, &length)) ? at : nextBreak[at + 1];
    }

    std::string out;
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at + width < size) {
        if (!markerAt(at) || sideBlocks(chars.before(at))) {
            ++at;
            continue;
        }
        const std::size_t inner = at + width;
        std::size_t firstLength = 0;
        const UChar32 first = chars.at(inner, &firstLength);
        const std::size_t close = nextClose[inner + firstLength];
        if (isLineTerminator(first) || (markers.innerNotSpace && isSpace(first)) || close == none ||
            nextBreak[inner] < close) {
            ++at;
            continue;
        }
        out.append(source, copied, at - copied);
        out += markers.openTag;
        out.append(source, inner, close - inner);
        out += markers.closeTag;
        at = copied = close + width;
    }
    if (copied == 0) return text;
    out.append(source, copied);
    return out;
}

}  // namespace vexo::peephole::markdownparts
