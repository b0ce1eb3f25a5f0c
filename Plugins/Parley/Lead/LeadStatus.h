#pragma once

// A lead thread's state summed up for the lead views: a short text ("Not started", "Working",
// "Replied 3d ago") and the session activity behind it, if any. A plain value.

#include "Kit/Sessions.h"

#include <optional>
#include <string>

namespace vexo::parley {

struct LeadStatus {
    std::string text;
    std::optional<SessionActivity> activity;

    friend bool operator==(const LeadStatus&, const LeadStatus&) = default;
};

}  // namespace vexo::parley
