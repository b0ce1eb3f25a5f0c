#pragma once

// The status bar's presence item: for each room this application is live in, by title, the people
// there as avatars and "n in room"; a click brings that room's tab forward. Main thread.

#include "RoomHub.h"

#include "UI/View.h"

#include <functional>
#include <memory>

namespace chambers {

struct PresenceStatus {
    std::shared_ptr<RoomHub> hub;
    std::function<void(const RoomRef&)> reveal;

    vexo::ui::View body() const;
};

}  // namespace chambers
