// Stored values handed over in pieces, joined.

#include "Kit/StoredParts.h"

namespace vexo {

Data joinParts(const StoredParts& parts) {
    std::size_t size = 0;
    for (const auto& part : parts)
        if (part) size += part->size();
    Data bytes;
    bytes.reserve(size);
    for (const auto& part : parts)
        if (part) bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
}

}  // namespace vexo
