// Reading and writing the part of a session tab's state that names its thread.

#include "SessionTabState.h"

namespace vexo::strands {

// Converts between a tab's saved JSON bytes and the thread, folder and title in them. Decoding
// failures become an empty result here, so callers need no handler of their own.
std::optional<SessionTabState> SessionTabState::decode(const std::optional<Data>& state) {
    if (!state) return std::nullopt;
    try {
        return decodeJSON<SessionTabState>(*state);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

base::Json toJSON(const SessionTabState& state) {
    return JSONObjectWriter()
        .field("thread", state.thread)
        .optionalField("folder", state.folder)
        .optionalField("title", state.title)
        .finish();
}

void fromJSON(const base::Json& json, SessionTabState& out) {
    // Filled apart and moved at the end, so `out` keeps its old value when a field throws.
    SessionTabState state;
    state.thread = decodeField<std::string>(json, "thread");
    state.folder = decodeOptionalField<std::string>(json, "folder");
    state.title = decodeOptionalField<std::string>(json, "title");
    out = std::move(state);
}

}  // namespace vexo::strands
