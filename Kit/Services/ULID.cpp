// The ULID generator: 48 bits of milliseconds and 80 random bits in Crockford's base 32, most
// significant bits first.

#include "Kit/ULID.h"

#include "Base/SecureRandom.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace vexo {

std::string ULID::make(Date at) {
    auto milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
    std::string text;
    text.reserve(26);
    for (int k = 9; k >= 0; --k) text += alphabet[(milliseconds >> (5 * k)) & 31];
    std::array<std::uint8_t, 10> random{};
    base::secureRandomBytes(random);
    for (int group = 0; group < 16; ++group) {
        unsigned value = 0;
        for (int bit = 0; bit < 5; ++bit) {
            int index = group * 5 + bit;
            value = (value << 1) | ((random[static_cast<std::size_t>(index / 8)] >> (7 - index % 8)) & 1u);
        }
        text += alphabet[value];
    }
    return text;
}

}  // namespace vexo
