#pragma once

// What the rooms benchmarks share: a fake host signed in to the fake Forgely, its room server on
// loopback, a loop turned in short slices while the server's threads work, and this thread's CPU
// time.

#include "Kit/PluginScope.h"
#include "Testing/FakeForgely.h"
#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include <functional>
#include <memory>

namespace chambers {
class RoomConnection;
}

namespace chambers::bench {

// This thread's CPU time in seconds, so other work on a busy machine does not count.
double threadSeconds();
// The version the streamer's working title carries in the connection's presence ("… revision
// 42"), or 0.
int streamedVersion(const RoomConnection& connection);

struct BusyRoom {
    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    vexo::testing::FakeForgely forgely{scratch.path() / "forgely", "dev1"};
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::PluginScope> scope;

    BusyRoom();
    ~BusyRoom();

    // Turns the loop until `done` holds or a minute and a stream's length have passed.
    bool turnUntil(const std::function<bool()>& done);
    // Waits for the connection to go live, then sends it the busy room's records over the room
    // server's newest socket, whose number it gives; 0 when the room never filled.
    int fill(RoomConnection& connection);
};

}  // namespace chambers::bench
