// Decoding bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
#include "Base/Utf8Repair.h"

namespace vexo::base {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct Lead {
    int length;                  // bytes in the whole sequence; 0 for a byte that cannot start one
    unsigned char secondLow;     // the second byte's allowed range, narrower than 80..BF for some
    unsigned char secondHigh;    // leads so that overlong forms, surrogates and values past U+10FFFF fail
};

Lead leadOf(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        Lead lead = leadOf(b);
        if (lead.length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Count the bytes that still continue a valid sequence; a broken one is replaced as one
        // unit (its maximal subpart) and decoding resumes at the byte that broke it.
        std::size_t matched = 1;
        while (matched < static_cast<std::size_t>(lead.length) && i + matched < bytes.size()) {
            auto c = static_cast<unsigned char>(bytes[i + matched]);
            bool ok = matched == 1 ? (c >= lead.secondLow && c <= lead.secondHigh) : (c >= 0x80 && c <= 0xBF);
            if (!ok) break;
            ++matched;
        }
        if (matched == static_cast<std::size_t>(lead.length)) {
            out.append(bytes.substr(i, matched));
        } else {
            out += replacement;
        }
        i += matched;
    }
    return out;
}

std::string repairUtf8(std::span<const std::uint8_t> bytes) {
    return repairUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vexo::base
