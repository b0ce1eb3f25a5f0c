// The room hub: shared connections counted by holders, sign-out, a stale release, one lookup per
// name, and the client name.

#include "RoomHub.h"

#include "RoomsFixture.h"

namespace chambers {
namespace {

using testing::RoomsFixture;
using RoomHubTest = RoomsFixture;

// Three calls for one room give one connection with users at 3. Each release takes one off, and
// only the one that reaches 0 closes it and clears the table.
TEST_F(RoomHubTest, HoldersShareOneConnectionAndTheLastReleaseClosesIt) {
    forgely.rooms().makeProject("dev1/vexo-rooms");
    RoomRef ref{"dev1/vexo-rooms", forgely.rooms().addCanvas("dev1/vexo-rooms", "VEXO \u00b7 A"), "VEXO \u00b7 A"};
    auto hub = RoomHub::make(scope);
    // Set before there is any connection; the hub hands it to those it makes later.
    hub->setWorking("Ship it");
    auto first = hub->connection(ref);
    auto second = hub->connection(ref);
    auto third = hub->connection(ref);
    EXPECT_EQ(first, third);
    EXPECT_EQ(first->users, 3);
    ASSERT_TRUE(waitFor([&] { return first->status.peek() == RoomConnection::Status::live(); }));
    EXPECT_EQ(first->presence().begin()->second.working, "Ship it");
    hub->release(second);
    EXPECT_EQ(first->users, 2);
    EXPECT_EQ(hub->connections.peek().size(), 1u);
    hub->release(third);
    hub->release(first);
    EXPECT_TRUE(hub->connections.peek().empty());
    EXPECT_EQ(forgely.rooms().server().connections(), 1);

    // Signing out (also through "checking") empties the table; a stale release keeps the new one.
    auto held = hub->connection(ref);
    account->setState(vexo::SignInState::checking());
    hub->accountChanged();
    EXPECT_TRUE(hub->connections.peek().empty());
    account->signBackIn();
    auto fresh = hub->connection(ref);
    EXPECT_NE(fresh, held);
    // held is for the same room but has left the table. The release must go by the connection, not
    // by the room, or it would close fresh.
    hub->release(held);
    EXPECT_EQ(hub->connections.peek().at(ref), fresh);
    hub->release(fresh);
    EXPECT_TRUE(hub->connections.peek().empty());
}

TEST_F(RoomHubTest, TwoLookupsOfOneNameMakeOneCanvas) {
    auto hub = RoomHub::make(scope);
    std::optional<RoomRef> a, b;
    // A coroutine copies its parameters but not the lambda's captures, so hub comes in by value.
    // out is a reference: a and b must outlive both tasks.
    auto keep = [](std::shared_ptr<RoomHub> hub, std::optional<RoomRef>& out) -> vexo::rt::Task<void> {
        auto finding = hub->room("Design");
        out = co_await std::move(finding);
    };
    // Both tasks start before the room has been made, so the second has to share the first one's
    // lookup.
    vexo::rt::spawn(fixture.loop, keep(hub, a));
    vexo::rt::spawn(fixture.loop, keep(hub, b));
    ASSERT_TRUE(waitFor([&] { return a && b; }));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(forgely.rooms().canvases("dev1/vexo-rooms").size(), 1u);
}

TEST(RoomHubNames, TheClientNameJoinsApplicationInstanceAndComputer) {
    EXPECT_EQ(RoomHub::clientName("A", "dev", "Studio"), "A \u00b7 dev on Studio");
    // An empty instance still brings its separator, hence the two spaces; a missing one drops it.
    EXPECT_EQ(RoomHub::clientName("A", "", "Studio"), "A \u00b7  on Studio");
    EXPECT_EQ(RoomHub::clientName("VEXO", std::nullopt, std::nullopt), "VEXO on a computer");
}

}  // namespace
}  // namespace chambers
