// The JSON forms of the chat tabs' states and of the session tab mirror.

#include "Store/TabStates.h"

#include "Kit/Coding.h"

namespace vexo::parley {

// Converts the two tab states to and from JSON objects, one field at a time. Writer and reader
// repeat the same key strings, so a key renamed in one must be renamed in the other. Each reader
// fills a local value and moves it to `out` last, so a decode that throws leaves `out` as it was.
base::Json toJSON(const NewTabState& state) {
    return JSONObjectWriter().optionalField("folder", state.folder).optionalField("prompt", state.prompt).finish();
}

void fromJSON(const base::Json& json, NewTabState& out) {
    NewTabState read;
    read.folder = decodeOptionalField<std::string>(json, "folder");
    read.prompt = decodeOptionalField<std::string>(json, "prompt");
    out = std::move(read);
}

base::Json toJSON(const SessionTabMirror& mirror) {
    return JSONObjectWriter()
        .field("thread", mirror.thread)
        .field("folder", mirror.folder)
        .optionalField("title", mirror.title)
        .optionalField("agent", mirror.agent)
        .optionalField("model", mirror.model)
        .optionalField("permissionMode", mirror.permissionMode)
        .optionalField("effort", mirror.effort)
        .finish();
}

void fromJSON(const base::Json& json, SessionTabMirror& out) {
    SessionTabMirror read;
    // Thread and folder are read as required fields. When decoding throws, `decodeTabState` gives
    // nothing and `toggleTerminal` leaves the tab alone.
    read.thread = decodeField<std::string>(json, "thread");
    read.folder = decodeField<std::string>(json, "folder");
    read.title = decodeOptionalField<std::string>(json, "title");
    read.agent = decodeOptionalField<std::string>(json, "agent");
    read.model = decodeOptionalField<std::string>(json, "model");
    read.permissionMode = decodeOptionalField<std::string>(json, "permissionMode");
    read.effort = decodeOptionalField<std::string>(json, "effort");
    out = std::move(read);
}

}  // namespace vexo::parley
