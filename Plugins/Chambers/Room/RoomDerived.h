#pragma once

// The connection's derived views, computed on first read after `me`, `peers` or `records` changed.

#include "Room/RoomConnection.h"

namespace chambers {

struct RoomConnection::Derived {
    bool stale = true;
    std::vector<Peer> everyone;
    std::map<std::string, Presence> presence;
    std::vector<SharedNote> notes;
    int otherMarks = 0;
};

}  // namespace chambers
