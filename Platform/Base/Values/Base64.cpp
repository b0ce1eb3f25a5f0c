// Standard base64 encoding and strict decoding.

#include "Base/Base64.h"

#include <array>

namespace vexo::base {

namespace {

// Converts bytes to padded base64 text and back. The decode table is built from this alphabet at
// compile time, so both directions share one definition. The encoder writes four characters for
// each started group of three bytes; the decoder takes groups of four and gives up with nullopt at
// the first character it cannot place.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    // -1 marks bytes outside the alphabet, '=' included, so padding in a wrong place fails the
    // same lookup as any foreign character.
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes make 2 groups, hence 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += alphabet[group & 63];
    }
    // 0, 1 or 2 bytes remain. Missing bytes count as zero bits, so "M" alone becomes "TQ==".
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t group = bytes[i] << 16;
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8;
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += '=';
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    return base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    // Empty text passes and decodes to an empty vector, not to nullopt.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padding may only end the text: "xx==" or "xxx=".
        std::size_t padding = 0;
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4 - padding; ++j) {
            std::int8_t value = decodeTable[static_cast<unsigned char>(text[i + j])];
            if (value < 0) return std::nullopt;
            // The four characters land at bits 18, 12, 6 and 0; padded places stay zero and their
            // bytes are not written out.
            group |= static_cast<std::uint32_t>(value) << (18 - 6 * j);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

}  // namespace vexo::base
