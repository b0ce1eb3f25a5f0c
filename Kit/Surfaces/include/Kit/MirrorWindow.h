#pragma once

// The value that names one window of another application, as window mirror tabs store it, and the
// two grants mirroring needs. A plain value; any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"

#include "UI/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

struct MirrorWindow {
    std::uint32_t windowID = 0;  // 0: no window (a stored window that is no longer found)
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;  // the application's identity: its window class here
    std::string appName;
    std::string title;
    ui::Rect frame;  // in screen pixels, origin at the top left, y downwards

    // The application's name, and " — " and the title when there is one.
    VEXO_EXPORT std::string displayTitle() const;
    friend bool operator==(const MirrorWindow&, const MirrorWindow&) = default;
};

// {"windowID", "pid", "bundleID" (left out when absent), "appName", "title", "frame": [[x, y], [w, h]]}.
VEXO_EXPORT base::Json toJSON(const MirrorWindow& window);
VEXO_EXPORT void fromJSON(const base::Json& json, MirrorWindow& out);

enum class MirrorGrant { screenRecording, accessibility };

inline constexpr std::array<MirrorGrant, 2> allMirrorGrants{MirrorGrant::screenRecording, MirrorGrant::accessibility};
// "Screen Recording", "Accessibility".
VEXO_EXPORT std::string_view name(MirrorGrant grant);
// The case name: "screenRecording", "accessibility".
VEXO_EXPORT std::string_view toString(MirrorGrant grant);

}  // namespace vexo

template <>
struct std::hash<vexo::MirrorWindow> {
    VEXO_EXPORT std::size_t operator()(const vexo::MirrorWindow& window) const noexcept;
};
