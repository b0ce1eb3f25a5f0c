#pragma once

// An agent thread being dragged between windows and plug-ins, and its JSON form on the
// pasteboard, where it travels under `pasteboardType()`. A plain value, any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <optional>
#include <string>

namespace vexo {

struct VEXO_EXPORT ThreadDrag {
    std::string thread;
    std::optional<std::string> folder;
    std::optional<std::string> title;

    // A JSON object with "thread" and, when present, "folder" and "title"; empty bytes if it cannot
    // be written.
    Data data() const;
    // Nothing when the bytes are absent or are not such an object ("thread" is required).
    static std::optional<ThreadDrag> decode(const std::optional<Data>& data);
    // The application's identifier followed by ".thread".
    static std::string pasteboardType();

    friend bool operator==(const ThreadDrag&, const ThreadDrag&) = default;
};

VEXO_EXPORT base::Json toJSON(const ThreadDrag& drag);
VEXO_EXPORT void fromJSON(const base::Json& json, ThreadDrag& out);

}  // namespace vexo
