#pragma once

// The state of a preview tab ("preview.preview"), which every plug-in that opens one writes: the
// URL it shows (a web address or a file URL), an optional name, and the file URLs of the pictures
// its image viewer steps through. Tabs are found again by their state's bytes, so one state
// always encodes to the same bytes. A plain value, any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/URL.h"

#include <optional>
#include <string>
#include <vector>

namespace vexo {

struct VEXO_EXPORT PreviewState {
    URL url;
    std::optional<std::string> name;
    std::optional<std::vector<URL>> gallery;

    // {"url":...} with "name" and "gallery" only when present, in that order.
    Data encoded() const;
    // Nothing for no bytes or bytes that do not read: "url" a string, "name" a string or null,
    // "gallery" an array of strings or null; other keys are ignored.
    static std::optional<PreviewState> decode(const std::optional<Data>& state);

    friend bool operator==(const PreviewState&, const PreviewState&) = default;
};

VEXO_EXPORT base::Json toJSON(const PreviewState& state);
VEXO_EXPORT void fromJSON(const base::Json& json, PreviewState& out);

}  // namespace vexo
