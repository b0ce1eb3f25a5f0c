// The plug-in on the fake host: its registrations, the room names, opening and revealing room
// tabs, copying a room's link, and a room tab made and closed through its type.

#include "Chambers.h"
#include "Tab/RoomTabState.h"

#include "RoomViewsFixture.h"

#include "Kit/ProjectSections.h"
#include "Kit/SidebarSection.h"
#include "Kit/TabContext.h"
#include "Testing/FakeProjects.h"
#include "UI/Services/Pasteboard.h"

namespace chambers {
namespace {

using namespace vexo::ui;
using vexo::Contribution;
using vexo::OpenTab;
using vexo::TabInfo;
using vexo::UUID;
using testing::RoomViewsFixture;

// Runs the plug-in against a fake host and workspace, which record registrations, opened and
// revealed tabs, beeps and notices. A test that needs the registrations calls activate() first,
// finds a payload with contribution() and uses it as the application would, then reads the
// records. The naming, link and reveal functions are static and are called directly, without
// activation. Tab states are written as JSON text and turned into bytes here.
vexo::Data bytes(const std::string& text) {
    return vexo::Data(text.begin(), text.end());
}

// The name is the last folder of the path, but a .lane folder cuts the path short:
// "/Users/a/src/app/.lane/trees/fix-1" gives "app". The first .lane counts, so
// "/a/.lane/b/.lane/c" gives "a". With nothing in front of it, as in ".lane/x", the last folder is
// taken after all. A path of slashes alone has no folder and falls back to "Lobby".
TEST(ChambersNames, ProjectNamesFromPaths) {
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/Users/a/src/app", "app"},
             {"/Users/a/src/app/.lane/trees/fix-1", "app"},
             {"/Users/a/src/app/", "app"},
             {".lane/x", "x"},
             {"/a/.lane/b/.lane/c", "a"},
             {"///", "Lobby"},
             {"", "Lobby"},
         })
        EXPECT_EQ(Chambers::projectName(path), name) << path;
}

struct ChambersPluginTest : RoomViewsFixture {
    std::shared_ptr<vexo::testing::FakeWorkspace> workspace = host->fakeWorkspace;
    std::shared_ptr<Chambers> plugin = std::make_shared<Chambers>();

    void activate() { plugin->activate(scope); }
    // Finds an active registration by the type of its payload as well as its id. The reference
    // points into the host's own list, so use it only while that registration stays in place.
    template <class Payload>
    const Payload& contribution(const std::string& id) {
        // The tab type and the sidebar section share the id "room".
        for (const auto& registration : host->registrations)
            if (registration.active)
                if (const auto* payload = std::get_if<Payload>(&registration.contribution.payload); payload && payload->id == id)
                    return *payload;
        // Throwing fails the test with the missing id in the message; there is no payload a
        // reference could be returned to.
        throw std::runtime_error("not registered: " + id);
    }
    // Puts a tab straight into the workspace's list without going through its opening call, so
    // openTabCalls records only what the plug-in opened. The returned copy carries the random id
    // that tests compare with the revealed ones.
    OpenTab tab(const std::string& type, const std::string& state, const std::string& title = "Tab") {
        OpenTab made{TabInfo{UUID::random(), type, title}, bytes(state)};
        workspace->tabs.push_back(made);
        return made;
    }
    std::shared_ptr<RoomHub> hub;
};

// Each focused tab takes another way to a name. The chat's folder is reduced as a project path,
// here to "app"; a room tab gives the name in its own state; a session with only a thread and a
// preview with only a url hold neither, so both end at the Lobby.
TEST_F(ChambersPluginTest, RoomNamesFollowTheFocusedTab) {
    EXPECT_EQ(Chambers::roomName(*workspace), "Lobby");
    OpenTab bare = tab("vexo.session", R"({"thread":"t1"})");
    workspace->setFocusedTab(bare.info);
    EXPECT_EQ(Chambers::roomName(*workspace), "Lobby");
    OpenTab chat = tab("chat.chat", R"({"thread":"t2","folder":"/Users/a/src/app/.lane/trees/fix-1"})");
    workspace->setFocusedTab(chat.info);
    EXPECT_EQ(Chambers::roomName(*workspace), "app");
    OpenTab room = tab("rooms.room", R"({"name":"web"})");
    workspace->setFocusedTab(room.info);
    EXPECT_EQ(Chambers::roomName(*workspace), "web");
    OpenTab other = tab("preview.preview", R"({"url":"x"})");
    workspace->setFocusedTab(other.info);
    EXPECT_EQ(Chambers::roomName(*workspace), "Lobby");
}

TEST_F(ChambersPluginTest, ActivationRegistersEverythingAndOpenRoomRevealsOrOpens) {
    activate();
    const auto& type = contribution<Contribution::TabType>("rooms.room");
    EXPECT_EQ(type.title, "Room");
    EXPECT_EQ(type.symbol, "person.2.wave.2");
    EXPECT_FALSE(type.showsInNewTab);
    EXPECT_FALSE(type.showsThreads);
    EXPECT_EQ(contribution<Contribution::Command>("rooms.open").title, "Open Room");
    EXPECT_EQ(contribution<Contribution::Command>("rooms.copyLink").title, "Copy Room Link");
    EXPECT_TRUE(host->registration("rooms.presence"));
    const auto& sidebar = contribution<Contribution::SidebarPanel>("rooms.room");
    EXPECT_EQ(sidebar.title, "Room");
    // The sections live in a shared registry, so the test looks for its own id and does not rely
    // on how many there are.
    bool section = false;
    for (const auto& registered : vexo::ProjectSections::shared()->all())
        if (registered.id == "rooms.room") {
            section = true;
            EXPECT_EQ(registered.order, 10);
            EXPECT_TRUE(registered.shows("/anything"));
        }
    EXPECT_TRUE(section);

    // No focused tab: the Lobby, opened split right.
    contribution<Contribution::Command>("rooms.open").run();
    ASSERT_EQ(workspace->openTabCalls.size(), 1u);
    EXPECT_EQ(workspace->openTabCalls[0].type, "rooms.room");
    EXPECT_EQ(workspace->openTabCalls[0].placement, vexo::TabPlacement::splitRight);
    EXPECT_EQ(RoomTabState::decode(workspace->openTabCalls[0].state), RoomTabState{"Lobby"});

    // A focused room tab names its own room and is revealed; the first of two with a name wins.
    tab("rooms.room", "not json");
    OpenTab app = tab("rooms.room", R"({"name":"app"})");
    tab("rooms.room", R"({"name":"app"})");
    workspace->setFocusedTab(app.info);
    contribution<Contribution::Command>("rooms.open").run();
    // The tab with the unreadable state stands before this one in the list and must neither stop
    // the search nor win it. The open count is still the 1 from the first run, so this run opened
    // nothing.
    EXPECT_EQ(workspace->revealedTabs, std::vector<UUID>{app.info.id});
    EXPECT_EQ(workspace->openTabCalls.size(), 1u);
}

TEST_F(ChambersPluginTest, CopyRoomLinkTakesTheFirstRoomByTitleAndNothingWithoutOne) {
    hub = RoomHub::make(scope);
    Pasteboard::general().clearContents();
    // Known text on the pasteboard shows later that the two refusals left it alone.
    Pasteboard::general().setString("kept");
    EXPECT_FALSE(Chambers::copyLink(*scope, *hub)) << "no room open";
    // web comes first both in number and in the order of making, api only by title, so a link to
    // api can come only from the order of titles. Neither room is connected here: copying needs
    // the room to be in the hub, not a live link.
    auto web = RoomConnection::make({"dev1/vexo-rooms", 1, "VEXO \u00b7 web"}, scope, "c");
    auto api = RoomConnection::make({"dev1/vexo-rooms", 2, "VEXO \u00b7 api"}, scope, "c");
    hub->connections.set({{web->ref(), web}, {api->ref(), api}});
    // With rooms now in the hub, signing out brings the call to its other refusal, which has its
    // own notice.
    account->setState(vexo::SignInState::signedOut());
    EXPECT_FALSE(Chambers::copyLink(*scope, *hub)) << "nobody signed in";
    EXPECT_EQ(Pasteboard::general().string(), "kept");
    EXPECT_EQ(host->beeps, 2);
    EXPECT_EQ(host->notices, (std::vector<std::string>{"Open a room to copy its link.", "Sign in to copy a room link."}))
        << "each refusal says why where the person is";
    account->signBackIn();
    EXPECT_TRUE(Chambers::copyLink(*scope, *hub));
    EXPECT_EQ(host->beeps, 2) << "a copy makes no sound";
    EXPECT_EQ(host->notices.size(), 2u);
    EXPECT_EQ(Pasteboard::general().string(), api->ref().webURL(account->state().account()->origins).string());
    // Lets go of both rooms while the fixture is still whole.
    hub->connections.set({});
}

// The tab is found by the part of the room's title after the dot: "web" matches the name in the
// tab's state. No tab is named "gone", so the second call adds nothing to the revealed tabs and
// opens none.
TEST_F(ChambersPluginTest, RevealBringsTheRoomsTabForwardAndNeverOpensOne) {
    OpenTab web = tab("rooms.room", R"({"name":"web"})");
    Chambers::reveal(*workspace, "rooms.room", {"o/n", 1, "VEXO \u00b7 web"});
    EXPECT_EQ(workspace->revealedTabs, std::vector<UUID>{web.info.id});
    Chambers::reveal(*workspace, "rooms.room", {"o/n", 2, "VEXO \u00b7 gone"});
    EXPECT_EQ(workspace->revealedTabs.size(), 1u);
    EXPECT_TRUE(workspace->openTabCalls.empty());
}

TEST_F(ChambersPluginTest, TheSidebarSectionShowsOnlyForAFocusedProjectWhileSignedIn) {
    auto projects = std::make_shared<vexo::testing::FakeProjects>();
    // The service is put in place before activation, so the plug-in has it from the start.
    host->projectsService = projects;
    activate();
    const auto& sidebar = contribution<Contribution::SidebarPanel>("rooms.room");
    ASSERT_TRUE(sidebar.section);
    // The section's state needs both a focused folder and an account. It is empty here for want of
    // a folder, set once there is one, and empty again after signing out although the folder is
    // still focused.
    EXPECT_FALSE(sidebar.section->state());
    projects->focusedFolder = "/Users/a/src/app";
    // Setting the folder only changes the fake's data; this call announces it.
    projects->changed();
    EXPECT_TRUE(sidebar.section->state());
    account->signOut();
    EXPECT_FALSE(sidebar.section->state());
}

TEST_F(ChambersPluginTest, ARoomTabFromItsTypeTitlesItselfAndGivesItsRoomBackWhenClosed) {
    activate();
    const auto& type = contribution<Contribution::TabType>("rooms.room");
    // The child scope stands for the tab's lifetime, and disposing it at the end is what closes
    // the tab.
    auto tabScope = scope->child("tab");
    std::vector<std::string> titles;
    // The state "[1]" is valid JSON but holds no object with a name, so it cannot be read as a
    // room's state.
    auto context = vexo::TabContext::make(TabInfo{UUID::random(), "rooms.room", "Room"}, tabScope, bytes("[1]"),
                                          [](const std::optional<vexo::Data>&) {},
                                          [&](const std::string& title) { titles.push_back(title); });
    vexo::PluginView view = type.view(context);
    // The title is already there when type.view returns; the view itself has not been made yet.
    EXPECT_EQ(titles, std::vector<std::string>{"Room \u00b7 Lobby"}) << "an undecodable state is the Lobby";
    ASSERT_TRUE(view.make);
    tabScope->dispose();
}

}  // namespace
}  // namespace chambers
