// A window tab's saved state as JSON.

#include "Model/MirrorState.h"

namespace reflector {

// Turns a tab's saved state into JSON bytes and back, with toJSON and fromJSON doing the work
// field by field. The kit's encoding and decoding errors end here as an empty optional, so callers
// handle one missing value instead of catching.
std::optional<vexo::Data> MirrorState::encoded() const {
    try {
        return vexo::encodeJSON(*this);
    } catch (const vexo::EncodingError&) {
        return std::nullopt;
    }
}

std::optional<MirrorState> MirrorState::decode(const std::optional<vexo::Data>& bytes) {
    if (!bytes || bytes->empty()) return std::nullopt;
    try {
        return vexo::decodeJSON<MirrorState>(*bytes);
    } catch (const vexo::DecodingError&) {
        return std::nullopt;
    }
}

vexo::base::Json toJSON(const MirrorState& state) {
    return vexo::JSONObjectWriter()
        .optionalField("name", state.name)
        .optionalField("window", state.window)
        .optionalField("appPath", state.appPath)
        .finish();
}

void fromJSON(const vexo::base::Json& json, MirrorState& out) {
    // Anything but an object is refused as a whole; decode() catches the throw, and the tab starts
    // as if nothing had been saved.
    if (!json.asObject()) throw vexo::DecodingError::typeMismatch("an object");
    out.name = vexo::decodeOptionalField<std::string>(json, "name");
    out.window = vexo::decodeOptionalField<vexo::MirrorWindow>(json, "window");
    out.appPath = vexo::decodeOptionalField<std::string>(json, "appPath");
}

}  // namespace reflector
