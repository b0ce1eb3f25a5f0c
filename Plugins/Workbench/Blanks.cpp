// Blanks: spaces, tabs and the other space separators, and trimming them.

#include "Blanks.h"

namespace vexo::workbench {

// Recognises a blank by its UTF-8 bytes and trims such blanks from both ends of a text. Every
// multi-byte case checks that enough bytes remain before reading them, and a position at or past
// the end gives 0. Line breaks aren't matched, so trimming stops at them.
std::size_t blankLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at >= text.size()) return 0;
    if (text[at] == ' ' || text[at] == '\t') return 1;
    if (byte(at) == 0xC2 && at + 1 < text.size() && byte(at + 1) == 0xA0) return 2;                 // U+00A0
    if (byte(at) == 0xE1 && at + 2 < text.size() && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) return 3;  // U+1680
    if (byte(at) == 0xE2 && at + 2 < text.size()) {
        unsigned b1 = byte(at + 1), b2 = byte(at + 2);
        if (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xAF)) return 3;  // U+2000..U+200A, U+202F
        if (b1 == 0x81 && b2 == 0x9F) return 3;                  // U+205F
    }
    if (byte(at) == 0xE3 && at + 2 < text.size() && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3;  // U+3000
    return 0;
}


std::string_view trimBlanks(std::string_view text) {
    while (std::size_t n = blankLength(text, 0)) text.remove_prefix(n);
    // The start of the last character isn't known, so suffixes of 1 to 3 bytes are tried until a
    // blank fills one exactly: for E2 80 89 that happens at 3.
    for (;;) {
        bool trimmed = false;
        for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n)
            if (blankLength(text, text.size() - n) == n) {
                text.remove_suffix(n);
                trimmed = true;
                break;
            }
        if (!trimmed) return text;
    }
}

}  // namespace vexo::workbench
