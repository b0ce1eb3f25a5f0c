// Trimming, cutting and splitting texts by Unicode characters.

#include "Base/TextShaping.h"

#include "Base/Graphemes.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace vexo::base::text {

namespace {

// Trims, cuts, splits and lowercases UTF-8 text. Whatever needs real characters goes through
// decodeAt, which moves at least one byte forward even on invalid input, so the loops built on it
// end. prefix and lowercased first test for pure ASCII and then work byte by byte, leaving other
// text to the grapheme code and ICU. trimmed, lines and beforeLineFeed return views into the
// caller's buffer, which must outlive them.
bool isASCII(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// U+FFFD is not in the set, so trimming stops at an invalid byte instead of removing it.
bool isWhiteSpace(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The code point starting at `at` and its length; invalid bytes read as one unit of U+FFFD.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(at);
    if (first < 0x80) return {first, 1};
    // The lead byte sets the length; a stray continuation byte (0x80 to 0xBF) gets 0 and is
    // refused below.
    std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
    // AC the value grows from 0x2 to 0x82 to 0x20AC.
    char32_t value = first & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return {value, length};
}

// The start of the code point that ends just before `end`.
std::size_t previousStart(std::string_view text, std::size_t end) {
    // Needs `end` above 0. The walk back covers at most four bytes, the longest sequence decodeAt
    // accepts.
    std::size_t at = end - 1;
    std::size_t limit = end >= 4 ? end - 4 : 0;
    while (at > limit && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    // The sequence found must end exactly at `end`; otherwise the last byte stands alone as
    // invalid. In C3 A9 80 the walk reaches C3, whose length is 2 and not 3, so the result is 2.
    auto [c, length] = decodeAt(text, at);
    return at + length == end ? at : end - 1;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [c, length] = decodeAt(text, begin);
        if (!isWhiteSpace(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    // Stopping at `begin` makes a text of nothing but white space come out empty.
    while (end > begin) {
        std::size_t start = previousStart(text, end);
        if (!isWhiteSpace(decodeAt(text, start).first)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view prefix(std::string_view text, std::size_t count) {
    if (!isASCII(text)) return base::graphemePrefix(text, count);
    std::size_t at = 0;
    // In ASCII only "\r\n" is one character of two bytes: "a\r\nb" cut to 2 gives "a\r\n".
    for (std::size_t seen = 0; seen < count && at < text.size(); ++seen)
        at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return text.substr(0, at);
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto [c, length] = decodeAt(text, at);
        if (isLineBreak(c)) {
            // Empty lines are dropped, which also lets "\r\n" count as two breaks without leaving
            // an empty piece between them.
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
    // For "ab\r\ncd" the feed at 3 moves back to 2. A lone '\r' does not end the line here, unlike
    // in lines.
    if (feed > 0 && text[feed - 1] == '\r') --feed;
    return text.substr(0, feed);
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // lowercase "I" to a dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::u32string scalars(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        auto [c, length] = decodeAt(text, at);
        out.push_back(c);
        at += length;
    }
    return out;
}

bool isLetterMarkOrNumber(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace vexo::base::text
