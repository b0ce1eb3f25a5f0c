// Trimming, cutting and splitting texts by Unicode characters.

#include "Base/TextShaping.h"

#include "Base/Graphemes.h"
#include "Base/TextCase.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

namespace vexo::base::text {

namespace {

// Cuts, splits and inspects UTF-8 text. Line splitting, scalar conversion and the control
// character test step through the bytes with one tolerant decoder, which consumes at least one
// byte per call, so their loops end on malformed input too. Trimming, prefixes and lower case are
// passed on to the base functions. The string_view results point into the caller's text.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The code point starting at `at` and its length; invalid bytes read as one unit of U+FFFD.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(at);
    if (first < 0x80) return {first, 1};
    std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    // Catches a continuation byte in first place and a sequence cut off by the end of the text.
    if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
    // Keeps the lead byte's payload: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3
    // A9 that is 3, then 3 * 64 + 0x29 = 0xE9, é.
    char32_t value = first & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        // Only the lead byte is consumed, so C3 41 reads as U+FFFD and then "A".
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return {value, length};
}

}  // namespace

std::string_view trimmed(std::string_view text) { return base::trimWhitespace(text); }

std::string_view prefix(std::string_view text, std::size_t count) { return base::graphemePrefix(text, count); }

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto [c, length] = decodeAt(text, at);
        if (isLineBreak(c)) {
            // Empty lines are dropped, so CR LF can count as two breaks: "a\r\n\nb" gives "a" and
            // "b".
            if (at > start) pieces.push_back(text.substr(start, at - start));
            start = at + length;
        }
        at += length;
    }
    if (at > start) pieces.push_back(text.substr(start, at - start));
    return pieces;
}

std::string_view beforeLineFeed(std::string_view text) {
    std::size_t feed = text.find('\n');
    if (feed == std::string_view::npos) return text;
    // Takes the CR of a CR LF pair off as well; a CR elsewhere stays.
    if (feed > 0 && text[feed - 1] == '\r') --feed;
    return text.substr(0, feed);
}

std::string lowercased(std::string_view text) { return base::lowercased(text); }

std::u32string scalars(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        auto [c, length] = decodeAt(text, at);
        out.push_back(c);
        at += length;
    }
    return out;
}

bool hasControlCharacter(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto [c, length] = decodeAt(text, at);
        // Tab and line breaks count as well, as do DEL and U+0080 to U+009F.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
        at += length;
    }
    return false;
}

bool isLetterMarkOrNumber(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace vexo::base::text
