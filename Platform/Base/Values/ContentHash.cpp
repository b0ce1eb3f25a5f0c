// Content fingerprints through XXH3, inlined from its header.

#include "Base/ContentHash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vexo::base {

ContentHash contentHash(std::string_view bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    ContentHash out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = canonical.digest[i];
    return out;
}

}  // namespace vexo::base
