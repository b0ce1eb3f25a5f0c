// The JSON form of a thread's stored record.

#include "Store/ChatMeta.h"

#include "Kit/Coding.h"

namespace vexo::parley {

// Writes and reads a thread's record under the same key names, which must stay equal on both
// sides. Absent optionals are left out when writing and read back through the optional decoder.
base::Json toJSON(const ChatMeta& meta) {
    return JSONObjectWriter()
        .field("folder", meta.folder)
        .optionalField("title", meta.title)
        .field("created", meta.created)
        .field("settings", meta.settings)
        .optionalField("running", meta.running)
        .field("attachments", meta.attachments)
        .optionalField("prompt", meta.prompt)
        .optionalField("stopped", meta.stopped)
        .finish();
}

void fromJSON(const base::Json& json, ChatMeta& out) {
    ChatMeta read;
    read.folder = decodeField<std::string>(json, "folder");
    read.title = decodeOptionalField<std::string>(json, "title");
    read.created = decodeField<base::Date>(json, "created");
    read.settings = decodeField<ChatSettings>(json, "settings");
    read.running = decodeOptionalField<ChatSettings>(json, "running");
    read.attachments = decodeField<std::vector<std::string>>(json, "attachments");
    read.prompt = decodeOptionalField<std::string>(json, "prompt");
    read.stopped = decodeOptionalField<std::vector<std::string>>(json, "stopped");
    // The result is assigned only after the last field is decoded, so an exception on the way
    // leaves `out` as it was.
    out = std::move(read);
}

}  // namespace vexo::parley
