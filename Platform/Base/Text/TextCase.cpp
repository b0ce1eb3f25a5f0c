// Letter case and horizontal white space of UTF-8 text, through ICU.

#include "Base/TextCase.h"

#include "IcuSupport.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace vexo::base {

namespace {

// Maps letter case and trims white space in UTF-8 text. Lower and upper case take a byte-wise
// shortcut for pure ASCII and otherwise go through ICU's UTF-16 strings. The root locale keeps
// results independent of the user's language, such as the Turkish dotless i. Both trims share one
// template that differs only in its predicate and returns a view into the input, so the input must
// outlive it.
bool isASCII(std::string_view utf8) {
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The text with the letters from `first` to `last` moved by `shift`: the ASCII case mappings.
std::string asciiMapped(std::string_view utf8, char first, char last, int shift) {
    std::string out(utf8);
    for (char& c : out)
        if (c >= first && c <= last) c = static_cast<char>(c + shift);
    return out;
}

// The space separators include the no-break space U+00A0 but no line breaks.
bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool isWhitespace(UChar32 c) { return u_isUWhiteSpace(c); }

template <class IsSpace>
std::string_view trim(std::string_view utf8, IsSpace isSpace) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        // Ill-formed bytes give a negative `c`, which neither predicate accepts, so trimming stops
        // there.
        U8_NEXT(bytes, next, length, c);
        if (!isSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at `start` gives a text of nothing but spaces an empty view.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!isSpace(c)) break;
        end = previous;
    }
    return utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::string lowercased(std::string_view utf8) {
    if (isASCII(utf8)) return asciiMapped(utf8, 'A', 'Z', 'a' - 'A');
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return icu_support::toUTF8(text.toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view utf8) {
    if (isASCII(utf8)) return asciiMapped(utf8, 'a', 'z', 'A' - 'a');
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The length may change: "straße" becomes "STRASSE".
    return icu_support::toUTF8(text.toUpper(icu::Locale::getRoot()));
}

std::string capitalized(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Without a break iterator ICU finds the words itself and lowercases the rest of each: "hELLO
    // wORLD" becomes "Hello World".
    return icu_support::toUTF8(text.toTitle(nullptr, icu::Locale::getRoot()));
}

std::string_view trimHorizontalSpace(std::string_view utf8) { return trim(utf8, isHorizontalSpace); }

std::string_view trimWhitespace(std::string_view utf8) { return trim(utf8, isWhitespace); }

bool isBlank(std::string_view utf8) { return trimWhitespace(utf8).empty(); }

}  // namespace vexo::base
