// The JSON form of a preview tab's state.

#include "Kit/PreviewState.h"

namespace vexo {

// Turns a preview's state into JSON bytes and back, with a required url and an optional name and
// gallery. decode gives an empty result both for absent bytes and for bytes that raise a
// DecodingError, so a caller cannot tell the two apart.
Data PreviewState::encoded() const { return encodeJSON(*this); }

std::optional<PreviewState> PreviewState::decode(const std::optional<Data>& state) {
    if (!state) return std::nullopt;
    try {
        return decodeJSON<PreviewState>(*state);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

base::Json toJSON(const PreviewState& state) {
    return JSONObjectWriter()
        .field("url", state.url)
        .optionalField("name", state.name)
        .optionalField("gallery", state.gallery)
        .finish();
}

void fromJSON(const base::Json& json, PreviewState& out) {
    // Filled separately so that out stays unchanged if a field fails to decode.
    PreviewState read;
    read.url = decodeField<URL>(json, "url");
    read.name = decodeOptionalField<std::string>(json, "name");
    read.gallery = decodeOptionalField<std::vector<URL>>(json, "gallery");
    out = std::move(read);
}

}  // namespace vexo
