// The JSON forms of the thread tabs' states.

#include "Kit/TabStates.h"

namespace vexo {

namespace {

// Turns a thread tab's state into JSON and its kept bytes back into a state. Both decode functions
// share this template, which answers nothing alike for absent bytes, bytes that are not JSON and
// JSON without the required thread. Only DecodingError is swallowed; other exceptions reach the
// caller.
template <class State>
std::optional<State> decodeTabStateBytes(const std::optional<Data>& state) {
    if (!state) return std::nullopt;
    try {
        return decodeJSON<State>(*state);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<SessionTabState> SessionTabState::decode(const std::optional<Data>& state) {
    return decodeTabStateBytes<SessionTabState>(state);
}

base::Json toJSON(const SessionTabState& state) {
    return JSONObjectWriter()
        .field("thread", state.thread)
        .optionalField("folder", state.folder)
        .optionalField("title", state.title)
        .finish();
}

// Fills a local first, so a field that throws leaves out as it was.
void fromJSON(const base::Json& json, SessionTabState& out) {
    SessionTabState state;
    state.thread = decodeField<std::string>(json, "thread");
    state.folder = decodeOptionalField<std::string>(json, "folder");
    state.title = decodeOptionalField<std::string>(json, "title");
    out = std::move(state);
}

std::optional<ChatTabState> ChatTabState::decode(const std::optional<Data>& state) {
    return decodeTabStateBytes<ChatTabState>(state);
}

base::Json toJSON(const ChatTabState& state) {
    return JSONObjectWriter().field("thread", state.thread).optionalField("folder", state.folder).finish();
}

// Keys other than these two are not looked at, so the JSON of a session tab's state, title
// included, reads as a chat state too.
void fromJSON(const base::Json& json, ChatTabState& out) {
    ChatTabState read;
    read.thread = decodeField<std::string>(json, "thread");
    read.folder = decodeOptionalField<std::string>(json, "folder");
    out = std::move(read);
}

}  // namespace vexo
