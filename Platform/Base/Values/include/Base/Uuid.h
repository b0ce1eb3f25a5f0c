#pragma once

// A 128-bit identifier with its canonical text form "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
// A plain value: copy it freely, use it from any thread.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::base {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;  // the nil UUID, all zero
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) UUID from the system's secure random source; throws
    // std::system_error when that source fails.
    static Uuid random();

    // Reads the 36-character 8-4-4-4-12 hexadecimal form, letters in either case; anything else
    // (braces, missing hyphens, white space) gives nothing.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;           // upper-case letters, the usual text form
    std::string toLowercaseString() const;  // lower-case letters

    const Bytes& bytes() const { return bytes_; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace vexo::base

template <>
struct std::hash<vexo::base::Uuid> {
    std::size_t operator()(const vexo::base::Uuid& uuid) const noexcept;
};
