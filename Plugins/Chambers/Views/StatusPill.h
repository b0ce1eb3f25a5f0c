#pragma once

// The small coloured badge of a room's link: a dot and a word on a tinted capsule, with the
// reason as its tooltip while reconnecting or offline. Main thread.

#include "Room/RoomConnection.h"

#include "UI/View.h"

namespace chambers {

struct StatusPill {
    RoomConnection::Status status;

    vexo::ui::View body() const;
    friend bool operator==(const StatusPill&, const StatusPill&) = default;
};

}  // namespace chambers
