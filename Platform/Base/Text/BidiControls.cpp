// Taking the bidirectional controls out of text from outside.

#include "Base/BidiControls.h"

namespace vexo::base {

std::string withoutBidiControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // U+202A–U+202E are E2 80 AA–AE; U+2066–U+2069 are E2 81 A6–A9.
        if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2) {
            unsigned char second = static_cast<unsigned char>(text[at + 1]);
            unsigned char third = static_cast<unsigned char>(text[at + 2]);
            if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9)) {
                at += 3;
                continue;
            }
        }
        out.push_back(text[at]);
        ++at;
    }
    return out;
}

}  // namespace vexo::base
