#pragma once

// Sealing one keychain value with AES-256-GCM: a fresh random nonce per value, and the item's
// service and account as associated data, so a sealed value read back under another item fails.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vexo::keychain {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// A key that wipes its bytes when it goes.
class SealingKey {
public:
    explicit SealingKey(std::span<const std::uint8_t, kKeySize> bytes);
    ~SealingKey();
    SealingKey(const SealingKey&) = delete;
    SealingKey& operator=(const SealingKey&) = delete;

    const std::uint8_t* data() const noexcept { return bytes_.data(); }

private:
    std::array<std::uint8_t, kKeySize> bytes_{};
};

struct SealedValue {
    std::vector<std::uint8_t> nonce;   // kNonceSize bytes
    std::vector<std::uint8_t> sealed;  // the cipher text followed by the kTagSize-byte tag
};

SealedValue seal(const SealingKey& key, std::string_view service, std::string_view account,
                 std::span<const std::uint8_t> plain);

// The plain value; nothing when the value, its nonce, or the item it is bound to does not match.
std::optional<std::vector<std::uint8_t>> open(const SealingKey& key, std::string_view service,
                                              std::string_view account, const SealedValue& value);

}  // namespace vexo::keychain
