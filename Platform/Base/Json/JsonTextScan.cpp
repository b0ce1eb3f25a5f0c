// Byte-level scans of JSON text: UTF-8 validation and locating errors.

#include "JsonTextScan.h"

namespace vexo::base {

namespace {

bool isJsonWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The mask keeps the top two bits, so 0xA9 (10101001) gives 0x80 and passes, while ASCII and lead
// bytes do not.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Calls `visit(offset, inString)` for every byte outside escapes, tracking string state;
// stops when it returns true and gives that offset.
template <typename Visit>
std::size_t scanStrings(std::string_view text, Visit visit) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The visit comes before the state flips, so an opening quote is seen with `inString`
        // false and a closing one with it true.
        if (visit(i, inString)) return i;
        if (inString && text[i] == '\\') {
            // Steps over the escaped byte, so the quote in \" does not end the string. A backslash
            // at the very end moves `i` past the size, which just ends the loop.
            ++i;
        } else if (text[i] == '"') {
            inString = !inString;
        }
    }
    return text.size();
}

}  // namespace

// The length, 1 to 4, of the well-formed sequence that `bytes` starts with; 0 when it is empty,
// cut short or malformed.
std::size_t utf8SequenceLength(std::string_view bytes) noexcept {
    if (bytes.empty()) return 0;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // The size test has to come first, since `at` does not check its index.
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(at(i))) return 0;
    }
    return length;
}

std::size_t firstInvalidUtf8(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) return i;
        i += length;
    }
    return text.size();
}

std::size_t firstControlInString(std::string_view text) noexcept {
    return scanStrings(text, [&](std::size_t i, bool inString) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // pass for control characters.
        return inString && static_cast<unsigned char>(text[i]) < 0x20;
    });
}

// Keeps the last quote that opened a string, which is the unclosed one if the text ends inside a
// string: `{"a": "b` gives 6.
std::size_t unclosedStringStart(std::string_view text) noexcept {
    std::size_t lastOpening = text.size();
    scanStrings(text, [&](std::size_t i, bool inString) {
        if (!inString && text[i] == '"') lastOpening = i;
        return false;
    });
    return lastOpening;
}

// `position` may be at the comma, at the bracket after it or in white space before either: in `[1,
// ]`, both 2 and 4 give 2.
std::optional<std::size_t> trailingComma(std::string_view text, std::size_t position) noexcept {
    auto nextSolid = [&](std::size_t i) {
        while (i < text.size() && isJsonWhitespace(text[i])) ++i;
        return i;
    };
    auto previousSolid = [&](std::size_t i) {  // the offset before i, or text.size() for none
        while (i > 0) {
            if (!isJsonWhitespace(text[--i])) return i;
        }
        return text.size();
    };
    std::size_t at = nextSolid(position);
    if (at < text.size() && text[at] == ',') {
        std::size_t after = nextSolid(at + 1);
        if (after >= text.size() || (text[after] != ']' && text[after] != '}')) return std::nullopt;
    } else if (at < text.size() && (text[at] == ']' || text[at] == '}')) {
        at = previousSolid(at);
        if (at >= text.size() || text[at] != ',') return std::nullopt;
    } else {
        return std::nullopt;
    }
    // "[,]" has a stray comma, not a trailing one.
    std::size_t before = previousSolid(at);
    if (before >= text.size() || text[before] == '[' || text[before] == '{' || text[before] == ',') {
        return std::nullopt;
    }
    return at;
}

// Counts depth without matching bracket kinds; the result is the offset just past the closing
// bracket, so `[1] 2` gives 3.
std::optional<std::size_t> endOfFirstContainer(std::string_view text) noexcept {
    std::size_t depth = 0;
    std::optional<std::size_t> end;
    scanStrings(text, [&](std::size_t i, bool inString) {
        if (inString) return false;
        if (text[i] == '[' || text[i] == '{') {
            // A closing bracket ahead of any opening one is ignored: `depth > 0` is tested before
            // the decrement, which would otherwise wrap around.
            ++depth;
        } else if ((text[i] == ']' || text[i] == '}') && depth > 0 && --depth == 0) {
            end = i + 1;
            return true;
        }
        return false;
    });
    return end;
}

// The result still points into the caller's text, so offsets can be computed from its `data()`.
std::string_view trimJsonWhitespace(std::string_view text) noexcept {
    while (!text.empty() && isJsonWhitespace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isJsonWhitespace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace vexo::base
