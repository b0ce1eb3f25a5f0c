// Scroll offsets in a tab's view state.

#include "Kit/Restoration.h"

#include "Hashing.h"

namespace vexo {

// Writes a scroll offset as a JSON object with "x" and "y", reads the same two fields back as
// doubles, and hashes both so that an offset can serve in hashed containers.
base::Json toJSON(const ScrollOffset& offset) {
    return JSONObjectWriter().field("x", offset.x).field("y", offset.y).finish();
}

void fromJSON(const base::Json& json, ScrollOffset& out) {
    out.x = decodeField<double>(json, "x");
    out.y = decodeField<double>(json, "y");
}

}  // namespace vexo

std::size_t std::hash<vexo::ScrollOffset>::operator()(const vexo::ScrollOffset& offset) const noexcept {
    return vexo::detail::Hasher().combineNumber(offset.x).combineNumber(offset.y).finish();
}
