// The room tab's saved state as JSON.

#include "Tab/RoomTabState.h"

namespace chambers {

// Carries the tab's state to and from JSON bytes, turning coding errors into an empty optional so
// that callers need no exception handling.
std::optional<RoomTabState> RoomTabState::decode(const std::optional<vexo::Data>& bytes) {
    if (!bytes) return std::nullopt;
    try {
        return vexo::decodeJSON<RoomTabState>(*bytes);
    } catch (const vexo::DecodingError&) {
        return std::nullopt;
    }
}

std::optional<vexo::Data> RoomTabState::encoded() const {
    try {
        return vexo::encodeJSON(*this);
    } catch (const vexo::EncodingError&) {
        return std::nullopt;
    }
}

// A state named "app" becomes {"name": "app"}; fromJSON() reads the same key, so the two must
// change together.
vexo::base::Json toJSON(const RoomTabState& state) {
    return vexo::JSONObjectWriter().field("name", state.name).finish();
}

void fromJSON(const vexo::base::Json& json, RoomTabState& out) {
    out.name = vexo::decodeField<std::string>(json, "name");
}

}  // namespace chambers
