#pragma once

// The saved state of an automation tab: the id of the automation it shows, kept by the host as
// opaque bytes with the tab ({"automation":"<UUID>"}). A plain value; any thread.

#include "Kit/Forward.h"

#include <optional>

namespace vexo::clockwork {

struct TabState {
    UUID automation;

    // Nothing when there are no bytes, or they are no JSON object with a UUID text under
    // "automation" (other keys are ignored).
    static std::optional<TabState> read(const std::optional<Data>& data);
    // The JSON bytes, the UUID in upper case.
    Data data() const;

    friend bool operator==(const TabState&, const TabState&) = default;
};

}  // namespace vexo::clockwork
