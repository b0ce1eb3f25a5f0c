#pragma once

// The views of a room tab: the sign-in prompt, the lookup's progress or failure, and the open
// room (the header over the people column and the notes board, with the room's notice at the
// bottom). Main thread.

#include "Tab/RoomTabModel.h"

#include "UI/View.h"

#include <memory>

namespace chambers {

struct SignedOut {
    std::shared_ptr<RoomTabModel> model;
    vexo::ui::View body() const;
};

struct RoomContent {
    std::shared_ptr<RoomTabModel> model;
    std::shared_ptr<RoomConnection> room;
    vexo::ui::View body() const;
};

struct RoomView {
    std::shared_ptr<RoomTabModel> model;
    vexo::ui::View body() const;
};

}  // namespace chambers
