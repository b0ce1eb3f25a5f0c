// Percent-encoding and decoding of URL and Trash path texts.

#include "Base/PercentEncoding.h"

namespace vexo::base {

namespace {

// ASCII ranges are compared by hand, so the C library's locale has no say. Bytes from 0x80 up are
// never plain, so UTF-8 is encoded byte by byte: "é" (C3 A9) becomes "%C3%A9".
bool isUnreserved(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '.' || ch == '_' || ch == '~';
}

bool isUnreservedOrSlash(unsigned char ch) { return isUnreserved(ch) || ch == '/'; }

// What a URL's query may hold as it is: letters, digits and -._~!$&'()*+,;=:@/?
bool isQueryCharacter(unsigned char ch) {
    // "%" must stay out of this set: a literal percent is then written as "%25" and decodes back
    // to itself.
    static constexpr std::string_view others = "-._~!$&'()*+,;=:@/?";
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           others.find(static_cast<char>(ch)) != std::string_view::npos;
}

}  // namespace

int hexDigitValue(char ch) noexcept {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

std::string percentEncode(std::string_view text, bool (*plain)(unsigned char)) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are read as unsigned, so `ch >> 4` stays within 0 ... 15; a negative char would
    // index outside `digits`.
    for (unsigned char ch : text) {
        if (plain(ch)) {
            out.push_back(static_cast<char>(ch));
        } else {
            out.push_back('%');
            out.push_back(digits[ch >> 4]);
            out.push_back(digits[ch & 15]);
        }
    }
    return out;
}

std::string percentEncodePath(std::string_view path) { return percentEncode(path, isUnreservedOrSlash); }

std::string percentEncodeSegment(std::string_view text) { return percentEncode(text, isUnreserved); }

std::string percentEncodeQuery(std::string_view text) { return percentEncode(text, isQueryCharacter); }

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied as it is. Adding to
        // `i` avoids the wrap that `size() - 2` has for texts shorter than two.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexDigitValue(text[i + 1]), low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // Steps over the two digits, and the loop's own increment passes the "%". Decoded
                // bytes are not read again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace vexo::base
