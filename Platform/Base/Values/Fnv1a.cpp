// 32-bit FNV-1a over bytes and over Unicode scalar values.

#include "Base/Fnv1a.h"

#include <unicode/utf8.h>

namespace vexo::base {

namespace {

// Hashes text by folding in one unit at a time, xor first and then multiply, with 32-bit
// wraparound. The units are bytes or decoded code points, so both functions agree on ASCII but
// generally differ beyond it.
constexpr std::uint32_t offsetBasis = 2166136261u;
constexpr std::uint32_t prime = 16777619u;

}  // namespace

std::uint32_t fnv1a32(std::string_view bytes) {
    std::uint32_t hash = offsetBasis;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= prime;
    }
    return hash;
}

std::uint32_t fnv1a32Scalars(std::string_view utf8) {
    std::uint32_t hash = offsetBasis;
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::int32_t length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // U8_NEXT reports ill-formed input as a negative value.
        if (c < 0) c = 0xFFFD;
        hash ^= static_cast<std::uint32_t>(c);
        hash *= prime;
    }
    return hash;
}

}  // namespace vexo::base
