// The room tab on the fake host, signed in to the fake Forgely: signing in, finding the room,
// failing and trying again, switching rooms, the header and its invite popover, and a tab closed
// while its room is being found.

#include "Project/RoomSection.h"
#include "Tab/RoomTabModel.h"
#include "Tab/RoomTabState.h"
#include "Tab/RoomView.h"
#include "Views/Header.h"

#include "RoomViewsFixture.h"

#include "Kit/TabContext.h"
#include "UI/Services/Pasteboard.h"

namespace chambers {
namespace {

using namespace vexo::ui;
using testing::RoomViewsFixture;
using PhaseCase = RoomTabModel::Phase::Case;

// Drives the tab's model directly, turning the fixture's loop until an awaited phase or room list
// appears, then checks the model and, where looks matter, a headless drawing of it or its header.
// The hub is the state the tabs share: tabs asking for one room get the same connection, its users
// count tells how many hold it, and it closes when the last lets go. Saved states and titles
// arrive through the tab's two callbacks and are kept in the order they came. Reads after a wait
// see settled values; reads with no wait prove that a change takes effect at once.
struct RoomTabTest : RoomViewsFixture {
    std::shared_ptr<RoomHub> hub = RoomHub::make(scope);
    std::vector<std::optional<vexo::Data>> saved;
    std::vector<std::string> titles;

    // The name goes in twice, as the tab's encoded state and as the model's argument, as if the
    // tab had been restored with it. Both callbacks write to the test's own lists, so two tabs in
    // one test share them.
    std::shared_ptr<RoomTabModel> open(const std::string& name) {
        auto tab = vexo::TabContext::make(
            vexo::TabInfo{vexo::UUID::random(), "rooms.room", "Room"}, scope, RoomTabState{name}.encoded(),
            [this](const std::optional<vexo::Data>& state) { saved.push_back(state); },
            [this](const std::string& title) { titles.push_back(title); });
        return RoomTabModel::make(name, hub, tab);
    }
    Rendered view(const std::shared_ptr<RoomTabModel>& model) { return draw(RoomView{model}, {1100, 700}); }
    // Gives false once the fixture's patience runs out, so callers wrap it in ASSERT_TRUE before
    // touching the connection, which is null until the room is open.
    bool opened(const std::shared_ptr<RoomTabModel>& model) {
        return waitFor([&] { return model->phase.peek().kind == PhaseCase::open; });
    }
    // Runs before the base destructor disposes the scope and drains the loop, so connections a
    // test left open close while both still exist.
    ~RoomTabTest() override { hub->closeAll(); }
};

TEST_F(RoomTabTest, SignedOutItAsksForASignInShowsTheCodeThenFindsTheRoom) {
    account->setState(vexo::SignInState::signedOut());
    auto model = open("app");
    EXPECT_EQ(titles, std::vector<std::string>{"Room \u00b7 app"});
    Rendered tab = view(model);
    EXPECT_TRUE(tab.find(byText("Sign in to use rooms")).exists());
    ASSERT_TRUE(tab.find(byLabel("Sign In\u2026")).exists());
    // Return stands in for a click on the sign-in button, and the count of one below shows that it
    // got there.
    EXPECT_TRUE(tab.key({KeyEquivalent::returnKey(), EventModifiers::none}));
    EXPECT_EQ(account->signIns, 1);
    // Opening a tab while signed out must not start a lookup.
    EXPECT_TRUE(forgely.requests().empty());

    account->setState(vexo::SignInState::waiting("WXYZ-1234", vexo::URL("https://forgely.test/device"), {}));
    // The tab was drawn once, above; later finds on it see each new account state without another
    // draw.
    Node code = tab.find(byText("WXYZ-1234"));
    ASSERT_TRUE(code.exists());
    EXPECT_EQ(code.font().size, 22);
    EXPECT_EQ(code.font().design, Font::Design::monospaced);
    EXPECT_FALSE(tab.find(byLabel("Sign In\u2026")).exists());

    account->signBackIn();
    // Read before the loop turns: the model starts looking as soon as the account changes, with no
    // second press.
    EXPECT_TRUE(tab.find(byText("Finding the app room\u2026")).exists());
    ASSERT_TRUE(opened(model));
    // The phase can turn open before the room has reported who is in it, so a count of 0 is as
    // right as 1 here.
    EXPECT_TRUE(tab.find(byText("HERE NOW \u00b7 0")).exists() || tab.find(byText("HERE NOW \u00b7 1")).exists());
    EXPECT_TRUE(tab.find(byText("SHARED NOTES")).exists());
    EXPECT_EQ(model->connection.peek()->ref().title, "VEXO \u00b7 app");
    ASSERT_TRUE(waitFor([&] { return model->rooms.peek().size() == 1; }));
    EXPECT_EQ(hub->connections.peek().size(), 1u);

    // No wait follows, so the connection must be dropped within the sign-out itself.
    account->signOut();
    EXPECT_EQ(model->phase.peek().kind, PhaseCase::signedOut);
    EXPECT_FALSE(model->connection.peek());
    EXPECT_TRUE(tab.find(byText("Sign in to use rooms")).exists());
}

TEST_F(RoomTabTest, AFailedLookupShowsWhyAndTryAgainLooksAgain) {
    // With no slash in it, "team" is not an owner/name pair, so the lookup is refused with a 422
    // rather than by a broken connection.
    host->settings[{"rooms", "project"}] = std::string("team");
    auto model = open("app");
    ASSERT_TRUE(waitFor([&] { return model->phase.peek().kind == PhaseCase::failed; }));
    Rendered tab = view(model);
    EXPECT_TRUE(tab.find(byText("Couldn't open the room")).exists());
    EXPECT_TRUE(tab.find(byText("Forgely refused (422): Room Project should be owner/name")).isTextSelectable())
        << "the reason can be selected and copied";
    EXPECT_EQ(logged("rooms.find.failed"),
              std::vector<std::string>{"app: Forgely refused (422): Room Project should be owner/name"});

    // Removing the setting takes away the cause, so the retry succeeds only if it reads the
    // settings afresh instead of reusing the first answer.
    host->settings.erase({"rooms", "project"});
    ASSERT_TRUE(tab.find(byLabel("Try Again")).tap());
    EXPECT_TRUE(tab.find(byText("Finding the app room\u2026")).exists());
    ASSERT_TRUE(opened(model));
}

TEST_F(RoomTabTest, SwitchingMovesTheNameStateTitleAndConnection) {
    // The room exists before the tab opens, so the tab finds it and its list starts with exactly
    // one entry.
    forgely.rooms().makeProject("dev1/vexo-rooms");
    forgely.rooms().addCanvas("dev1/vexo-rooms", "VEXO \u00b7 app");
    auto model = open("app");
    ASSERT_TRUE(opened(model));
    ASSERT_TRUE(waitFor([&] { return model->rooms.peek().size() == 1; }));
    Rendered one = draw(Header{model, model->connection.peek()});
    EXPECT_FALSE(one.find(byRole(Role::menu)).isEnabled()) << "one room: nothing to switch to";

    forgely.rooms().addCanvas("dev1/vexo-rooms", "VEXO \u00b7 web");
    model->start();  // signed in with a connection: nothing changes
    EXPECT_EQ(model->rooms.peek().size(), 1u);
    auto second = open("web");  // another tab lists the rooms afresh
    ASSERT_TRUE(opened(second));
    ASSERT_TRUE(waitFor([&] { return second->rooms.peek().size() == 2; }));
    // The first tab's list still has one room, as start() did not list again, so the longer list
    // is handed to it to give the menu a second choice.
    model->rooms.set(second->rooms.peek());

    Rendered header = draw(Header{model, model->connection.peek()});
    ASSERT_TRUE(header.find(byRole(Role::menu)).isEnabled());
    EXPECT_TRUE(header.find(byText("app")).exists());
    ASSERT_TRUE(header.find(byText("web")).exists());
    ASSERT_TRUE(header.find(byLabel("web") && byRole(Role::menuItem)).tap());
    // Nothing is awaited after the tap: the second tab already holds the web room open, so the
    // switch only has to share that connection.
    EXPECT_EQ(model->name.peek(), "web");
    EXPECT_EQ(titles.back(), "Room \u00b7 web");
    ASSERT_FALSE(saved.empty());
    // The host keeps the last saved state, so it has to decode to the new name for the tab to come
    // back in the web room.
    EXPECT_EQ(RoomTabState::decode(saved.back()), RoomTabState{"web"});
    EXPECT_EQ(model->connection.peek(), second->connection.peek()) << "one connection per room";
    EXPECT_EQ(model->connection.peek()->users, 2);
    EXPECT_EQ(hub->connections.peek().size(), 1u) << "the app room, held by nobody, closed";
    EXPECT_EQ(model->rooms.peek().size(), 2u);
    // The web connection has two holders, so it takes both disposals to bring it from 2 to 0 and
    // empty the hub.
    second->dispose();
    model->dispose();
    EXPECT_TRUE(hub->connections.peek().empty());
}

TEST_F(RoomTabTest, TheInvitePopoverShowsTheAddressToCopyOnlyWhenSignedIn) {
    auto model = open("app");
    ASSERT_TRUE(opened(model));
    // Kept in a local because signing out clears the model's own connection, and the last header
    // below still needs a room to draw.
    auto room = model->connection.peek();
    Rendered header = draw(Header{model, room});
    EXPECT_EQ(header.find(bySymbol("safari")).help(), "Open this room in the browser");
    const std::string address = room->ref().webURL(account->state().account()->origins).string();

    ASSERT_TRUE(header.find(byLabel("Invite")).tap());
    EXPECT_TRUE(header.find(byText("Invite to app")).exists());
    EXPECT_TRUE(header.find(byText("Anyone with access to dev1/vexo-rooms can join here or open the room in a browser.")).exists());
    Node shown = header.find(byText(address));
    ASSERT_TRUE(shown.exists());
    EXPECT_EQ(shown.truncationMode(), TruncationMode::middle);
    EXPECT_EQ(shown.lineLimit(), 1u);
    EXPECT_TRUE(shown.isTextSelectable()) << "the address can be selected with the pointer";
    EXPECT_FALSE(header.find(byText("Invite to app")).isTextSelectable());
    // At a width of 120 the address does not fit. Only its first four bytes and its last byte are
    // compared, which leaves out whatever marks the cut in the middle.
    std::string cut = shown.displayedText(120);
    EXPECT_LT(cut.size(), address.size());
    EXPECT_TRUE(address.starts_with(cut.substr(0, 4)));
    EXPECT_TRUE(address.ends_with(cut.substr(cut.size() - 1)));

    ASSERT_TRUE(header.find(byLabel("Copy")).tap());
    // Tapping by the new label proves the button changed after the first tap, and the pasteboard
    // must still hold the address after the second.
    ASSERT_TRUE(header.find(byLabel("Copied")).tap());
    EXPECT_EQ(Pasteboard::general().string(), address);
    ASSERT_TRUE(header.find(byText("Invite to app")).dismiss());
    EXPECT_FALSE(header.find(byText("Invite to app")).exists());
    ASSERT_TRUE(header.find(byLabel("Invite")).tap());
    EXPECT_TRUE(header.find(byLabel("Copy")).exists()) << "a new popover starts with Copy";

    account->setState(vexo::SignInState::signedOut());
    Rendered signedOut = draw(Header{model, room});
    EXPECT_FALSE(signedOut.find(bySymbol("safari")).exists());
    // Signed out, the popover still opens but has no address to offer, so Copy is missing.
    ASSERT_TRUE(signedOut.find(byLabel("Invite")).tap());
    EXPECT_TRUE(signedOut.find(byText("Invite to app")).exists());
    EXPECT_FALSE(signedOut.find(byLabel("Copy")).exists());
}

// The project page, the sidebar and a tab ask for one room together; the page goes away once the
// lookup is under way (the service holds its listing of the rooms). The others still get the room,
// or, when making it fails, say so: the tab with "Try Again".
TEST_F(RoomTabTest, TheFirstAskerGoingAwayMidLookupLeavesItToTheOthers) {
    // A failed ASSERT returns from the test at once; this destructor still lets the held listings
    // go, so none stays blocked during teardown.
    struct Released {
        vexo::testing::FakeRooms& rooms;
        ~Released() { rooms.releaseListings(); }
    } released{forgely.rooms()};
    using SectionCase = RoomSectionModel::Phase::Case;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "making the room fails" : "the room is made");
        const std::string name = fails ? "web" : "app";
        // Only the next attempt to make a room fails, so the retry further down goes through.
        if (fails) forgely.failNext("POST", "/repos/dev1/vexo-rooms/canvases", {503, R"({"error":"busy"})"});
        const int heldBefore = forgely.rooms().heldListings();
        forgely.rooms().holdListings();
        auto page = RoomSectionModel::make("/Users/a/src/" + name, hub);
        auto sidebar = RoomSectionModel::make("/Users/a/src/" + name, hub);
        page->start();
        sidebar->start();
        auto tab = open(name);
        // Three askers but one more held listing: they share a single lookup, and it is now under
        // way. Counting from heldBefore keeps the first pass out of the second.
        ASSERT_TRUE(waitFor([&] { return forgely.rooms().heldListings() == heldBefore + 1; }));
        page->stop();
        // Lets everything that follows from the page's stop run while the listing is still held,
        // so a lookup wrongly cancelled with the page would show.
        fixture.loop.runUntilIdle();
        forgely.rooms().releaseListings();

        if (!fails) {
            ASSERT_TRUE(opened(tab));
            ASSERT_TRUE(waitFor([&] { return sidebar->phase.peek().kind == SectionCase::open; }));
            EXPECT_EQ(tab->connection.peek(), sidebar->connection.peek());
            // The tab and the sidebar make 2; a page still counted after its stop would make 3.
            EXPECT_EQ(tab->connection.peek()->users, 2);
            EXPECT_EQ(page->phase.peek().kind, SectionCase::finding);
            EXPECT_FALSE(page->connection.peek());
            EXPECT_EQ(forgely.rooms().canvases("dev1/vexo-rooms").size(), 1u);
        } else {
            // The one failed request has to reach both remaining askers, not just one of them.
            ASSERT_TRUE(waitFor([&] { return tab->phase.peek().kind == PhaseCase::failed; }));
            ASSERT_TRUE(waitFor([&] { return sidebar->phase.peek().kind == SectionCase::failed; }));
            Rendered shown = view(tab);
            EXPECT_TRUE(shown.find(byText("Couldn't open the room")).exists());
            ASSERT_TRUE(shown.find(byLabel("Try Again")).tap());
            ASSERT_TRUE(opened(tab));
            EXPECT_EQ(tab->connection.peek()->ref().title, "VEXO \u00b7 web");
        }
        sidebar->stop();
        tab->dispose();
    }
    EXPECT_TRUE(hub->connections.peek().empty());
}

TEST_F(RoomTabTest, ATabClosedWhileItsRoomIsFoundNeverJoinsIt) {
    auto closed = open("app");
    auto kept = open("app");  // waits on the same lookup
    // The loop has not turned since the tabs opened, so the lookup is still unanswered when this
    // one goes.
    closed->dispose();
    ASSERT_TRUE(opened(kept));
    EXPECT_FALSE(closed->connection.peek());
    EXPECT_EQ(closed->phase.peek().kind, PhaseCase::finding);
    // A count of 2 would mean the closed tab had taken a hold on the room after its disposal.
    EXPECT_EQ(kept->connection.peek()->users, 1);

    // Its account observer went with it.
    account->signOut();
    EXPECT_EQ(kept->phase.peek().kind, PhaseCase::signedOut);
    EXPECT_EQ(closed->phase.peek().kind, PhaseCase::finding);
    EXPECT_TRUE(hub->connections.peek().empty());
}

}  // namespace
}  // namespace chambers
