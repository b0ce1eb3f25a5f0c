// SHA-256 through OpenSSL's EVP interface, and lower-case hexadecimal text.

#include "Base/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vexo::base {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. The length check also demands that all 32 bytes were
    // written, so a partly filled digest never leaves here.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 is unavailable in the crypto library");
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    // The cast only views the same bytes as unsigned; nothing is copied, and a zero byte inside
    // the text is hashed like any other.
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) { return hexLower(sha256(bytes)); }

std::string sha256Hex(std::string_view bytes) { return hexLower(sha256(bytes)); }

std::string hexLower(std::span<const std::uint8_t> bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first, and leading zeros stay: 0x0A gives "0a", so the text is always twice as
        // long as the bytes.
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

}  // namespace vexo::base
