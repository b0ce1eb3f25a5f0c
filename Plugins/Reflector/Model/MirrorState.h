#pragma once

// The saved state of one window tab: a fixed tab name, the window it shows and the application it
// was opened with, kept by the host as the tab's JSON state. The window keeps the kit's own JSON
// form. A plain value; any thread.

#include "Kit/Coding.h"
#include "Kit/MirrorWindow.h"

#include <optional>
#include <string>

namespace reflector {

struct MirrorState {
    std::optional<std::string> name;
    std::optional<vexo::MirrorWindow> window;
    std::optional<std::string> appPath;

    // The JSON bytes; nothing when they cannot be written.
    std::optional<vexo::Data> encoded() const;
    // Nothing for no bytes or bytes that do not decode (a "window" the kit refuses included).
    static std::optional<MirrorState> decode(const std::optional<vexo::Data>& bytes);

    friend bool operator==(const MirrorState&, const MirrorState&) = default;
};

vexo::base::Json toJSON(const MirrorState& state);
void fromJSON(const vexo::base::Json& json, MirrorState& out);

}  // namespace reflector
