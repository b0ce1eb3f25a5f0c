#pragma once

// Element identities: a parent's identity mixed with a child's position, id or type.

#include <cstdint>

namespace vexo::ui::detail {

// Parts mixed into an element's identity for what hangs off it.
inline constexpr std::uint64_t labelPart = 0x4c41424cULL;
inline constexpr std::uint64_t pressPart = 0x50524553ULL;
inline constexpr std::uint64_t layerPart = 0x4c415952ULL;
inline constexpr std::uint64_t bodyPart = 0x424f4459ULL;
inline constexpr std::uint64_t scrollPart = 0x5343524cULL;
inline constexpr std::uint64_t sizePart = 0x53495a45ULL;
inline constexpr std::uint64_t reportPart = 0x52505254ULL;
inline constexpr std::uint64_t gridPart = 0x47524944ULL;

inline std::uint64_t mixIdentity(std::uint64_t parent, std::uint64_t part) {
    std::uint64_t hash = parent ^ (part + 0x9e3779b97f4a7c15ULL + (parent << 6) + (parent >> 2));
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace vexo::ui::detail
