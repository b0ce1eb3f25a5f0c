// A dragged thread's JSON form.

#include "Kit/ThreadDrag.h"

#include "Kit/Application.h"

namespace vexo {

// Carries a dragged thread as JSON bytes: data() encodes through toJSON, and decode() reads back
// through fromJSON. Neither lets a coding error out.
base::Json toJSON(const ThreadDrag& drag) {
    return JSONObjectWriter()
        .field("thread", drag.thread)
        .optionalField("folder", drag.folder)
        .optionalField("title", drag.title)
        .finish();
}

void fromJSON(const base::Json& json, ThreadDrag& out) {
    out.thread = decodeField<std::string>(json, "thread");
    out.folder = decodeOptionalField<std::string>(json, "folder");
    out.title = decodeOptionalField<std::string>(json, "title");
}

Data ThreadDrag::data() const {
    try {
        return encodeJSON(*this);
    } catch (const EncodingError&) {
        // Empty bytes stand for a failed encoding; decode() gives nothing for them, since they are
        // not JSON.
        return {};
    }
}

std::optional<ThreadDrag> ThreadDrag::decode(const std::optional<Data>& data) {
    if (!data) return std::nullopt;
    try {
        return decodeJSON<ThreadDrag>(*data);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Built on the application's identifier, so builds with different identifiers use different types.
std::string ThreadDrag::pasteboardType() { return applicationIdentifier() + ".thread"; }

}  // namespace vexo
