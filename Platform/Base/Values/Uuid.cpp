// UUID generation, canonical text and parsing.

#include "Base/Uuid.h"

#include "Base/SecureRandom.h"

namespace vexo::base {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Indexes into the 36-character text. The groups between them have even lengths, so a digit pair
// that starts inside a group never runs across a hyphen.
bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

std::string format(const Uuid::Bytes& bytes, const char* digits) {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Here `i` counts bytes, not characters: byte 4 follows eight digits, so its hyphen lands
        // at text index 8, and the others at 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

Uuid Uuid::random() {
    Bytes bytes;
    // Fills all sixteen bytes or throws, so the uninitialised array is never read.
    secureRandomBytes(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF. With the four
    // version bits fixed as well, 122 bits stay random.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    // The exact length keeps `text[i + 1]` in range below (the last pair starts at 34) and makes
    // the pairs fill exactly sixteen bytes.
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const { return format(bytes_, "0123456789ABCDEF"); }

std::string Uuid::toLowercaseString() const { return format(bytes_, "0123456789abcdef"); }

}  // namespace vexo::base

std::size_t std::hash<vexo::base::Uuid>::operator()(const vexo::base::Uuid& uuid) const noexcept {
    // FNV-1a over the bytes: random UUIDs are already uniform, named ones still spread well.
    std::uint64_t hash = 14695981039346656037ull;
    // XOR comes before the multiplication, as FNV-1a requires; the unsigned product wraps at 64
    // bits by design.
    for (std::uint8_t byte : uuid.bytes()) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}
