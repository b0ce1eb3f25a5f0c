// The room directory against the fake service: the room project from the setting or the login,
// made once when missing; the refusals; the listing's filter; finding and making rooms by name.

#include "Room/RoomDirectory.h"

#include "RoomsFixture.h"

namespace chambers {
namespace {

using testing::RoomsFixture;
using RoomDirectoryTest = RoomsFixture;

std::string failureOf(RoomsFixture& test, vexo::rt::Task<std::string> task) {
    try {
        test.finish(std::move(task));
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST_F(RoomDirectoryTest, TheRoomProjectComesFromTheSettingOrTheLoginAndIsMadeOnce) {
    RoomDirectory directory(scope);
    // Missing: made private under the login, logged once; found the second time.
    EXPECT_EQ(finish(directory.project()), "dev1/vexo-rooms");
    EXPECT_TRUE(forgely.rooms().hasProject("dev1/vexo-rooms"));
    EXPECT_EQ(finish(directory.project()), "dev1/vexo-rooms");
    EXPECT_EQ(logged("rooms.project.made"), std::vector<std::string>{"dev1/vexo-rooms"});

    forgely.rooms().makeProject("team/rooms");
    host->settings[{"rooms", "project"}] = std::string(" \tteam/rooms \t");
    EXPECT_EQ(finish(directory.project()), "team/rooms");

    struct Case {
        const char* setting;
        const char* failure;
    };
    for (auto [setting, failure] : std::initializer_list<Case>{
             {"team", "Forgely refused (422): Room Project should be owner/name"},
             {"a/b/c", "Forgely refused (422): Room Project should be owner/name"},
         }) {
        host->settings[{"rooms", "project"}] = std::string(setting);
        EXPECT_EQ(failureOf(*this, directory.project()), failure) << setting;
    }
    host->settings[{"rooms", "project"}] = std::string("a//b");
    EXPECT_EQ(finish(directory.project()), "a//b");
    EXPECT_TRUE(forgely.rooms().hasProject("a/b"));

    forgely.rooms().setLookupStatus("team/locked", 403);
    host->settings[{"rooms", "project"}] = std::string("team/locked");
    EXPECT_EQ(failureOf(*this, directory.project()), "Forgely refused (403): Can't open team/locked");

    // Each piece goes as one segment: nothing reaches another address.
    host->settings[{"rooms", "project"}] = std::string("te am/r?x");
    finish(directory.project());
    EXPECT_EQ(forgely.requests().back().path, "/projects");
    EXPECT_EQ(forgely.requests()[forgely.requests().size() - 2].path, "/repos/te%20am/r%3Fx");
    EXPECT_TRUE(forgely.rooms().hasProject("te am/r?x"));

    account->signOut();
    EXPECT_EQ(failureOf(*this, directory.project()), "Not signed in to Forgely.");
}

TEST_F(RoomDirectoryTest, RoomsAreFoundByTheirExactTitleAndMadeWhenMissing) {
    forgely.rooms().makeProject("dev1/vexo-rooms");
    const std::string prefix(RoomDirectory::titlePrefix);
    forgely.rooms().addCanvas("dev1/vexo-rooms", prefix + "Lobby", "removed");
    forgely.rooms().addCanvas("dev1/vexo-rooms", prefix + "lobby");
    forgely.rooms().addCanvas("dev1/vexo-rooms", "Lobby");
    std::int64_t first = forgely.rooms().addCanvas("dev1/vexo-rooms", prefix + "Design");
    forgely.rooms().addCanvas("dev1/vexo-rooms", prefix + "Design");

    RoomDirectory directory(scope);
    auto listed = finish(directory.list("dev1/vexo-rooms"));
    ASSERT_EQ(listed.size(), 3u);  // the removed and the unprefixed ones left out
    EXPECT_EQ(listed[0].title, prefix + "lobby");

    EXPECT_EQ(finish(directory.room("Design")).number, first);
    RoomRef lobby = finish(directory.room("Lobby"));
    EXPECT_EQ(lobby.title, prefix + "Lobby");
    EXPECT_EQ(lobby.number, 6);
    EXPECT_EQ(logged("rooms.room.made"), std::vector<std::string>{"dev1/vexo-rooms#6 " + prefix + "Lobby"});
    EXPECT_EQ(finish(directory.room("Lobby")), lobby);

    // Only the first page is read: a room beyond it is made again.
    for (int i = 0; i < 100; ++i) forgely.rooms().addCanvas("dev1/vexo-rooms", prefix + "Filler");
    std::int64_t hidden = forgely.rooms().addCanvas("dev1/vexo-rooms", prefix + "Late");
    EXPECT_NE(finish(directory.room("Late")).number, hidden);
}

}  // namespace
}  // namespace chambers
