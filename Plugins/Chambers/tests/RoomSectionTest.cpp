// The project page's Room section, the sidebar's, and the presence status item, on the fake host
// signed in to the fake Forgely.

#include "Project/RoomFocus.h"
#include "Project/RoomSection.h"
#include "Views/PresenceStatus.h"

#include "RoomViewsFixture.h"
#include "Testing/FakeProjects.h"

namespace chambers {
namespace {

using namespace vexo::ui;
using testing::RoomViewsFixture;
using SectionPhase = RoomSectionModel::Phase::Case;

// Draws the section for a folder named "app" and records in opened the names it asks to open. The
// hub is shared by what a test draws, so its connections are closed before the base fixture goes.
struct RoomSectionTest : RoomViewsFixture {
    std::shared_ptr<RoomHub> hub = RoomHub::make(scope);
    std::vector<std::string> opened;
    RoomSection section(bool plain = false) {
        return RoomSection("/Users/a/src/app", hub, plain, [this](const std::string& name) { opened.push_back(name); });
    }
    ~RoomSectionTest() override { hub->closeAll(); }
};

TEST(RoomSectionTexts, ThePeopleLineAndTheNotesSummary) {
    EXPECT_EQ(RoomSectionModel::peopleLine(0), "Just you");
    EXPECT_EQ(RoomSectionModel::peopleLine(1), "You and 1 other");
    EXPECT_EQ(RoomSectionModel::peopleLine(3), "You and 3 others");
    auto notes = [](std::vector<std::string> texts) {
        std::vector<SharedNote> out;
        for (auto& text : texts) out.push_back({"id", text, "yellow", {}});
        return out;
    };
    EXPECT_EQ(RoomSectionModel::notesSummary({}), "No shared notes yet");
    EXPECT_EQ(RoomSectionModel::notesSummary(notes({"", ""})), "No shared notes yet");
    // Empty notes aren't counted, so three texts give 2, and the first line of the first one with
    // text stands for all. Leading line breaks are skipped, but a note of nothing else still
    // counts and leaves the space after the dot bare.
    EXPECT_EQ(RoomSectionModel::notesSummary(notes({"", "Ship it\nthen rest", "Later"})), "2 notes \u00b7 Ship it");
    EXPECT_EQ(RoomSectionModel::notesSummary(notes({"\n\nPlan"})), "1 note \u00b7 Plan");
    EXPECT_EQ(RoomSectionModel::notesSummary(notes({"\n\n"})), "1 note \u00b7 ");
}

TEST_F(RoomSectionTest, SignedOutItAsksNothingOfTheServiceAndOffersTheSignIn) {
    account->setState(vexo::SignInState::signedOut());
    Rendered card = draw(section());
    EXPECT_TRUE(card.find(byText("Sign in to see who's here")).exists());
    EXPECT_TRUE(card.find(byText("A project's room shows who's working in it and the notes you share.")).exists());
    ASSERT_TRUE(card.find(byLabel("Sign In\u2026")).tap());
    EXPECT_EQ(account->signIns, 1);
    // Checked after the tap: neither drawing the card nor asking to sign in sends the service a
    // request.
    EXPECT_TRUE(forgely.requests().empty());
}

TEST_F(RoomSectionTest, OpenItCountsThePeopleAndSummarisesTheNotes) {
    Rendered card = draw(section());
    EXPECT_TRUE(card.find(byText("Joining app\u2026")).exists());
    ASSERT_TRUE(waitFor([&] { return !hub->connections.peek().empty(); }));
    auto room = hub->connections.peek().begin()->second;
    // Being in the hub's table isn't enough; the card can count people only once the room has said
    // who this viewer is.
    ASSERT_TRUE(waitFor([&] { return room->me.peek().has_value(); }));
    EXPECT_TRUE(card.find(byText("Just you")).exists());
    EXPECT_TRUE(card.find(byText("No shared notes yet")).exists());
    EXPECT_TRUE(card.find(byText("D")).exists()) << "the viewer's own avatar";
    room->addNote();
    // The card shows the text without the clock being moved, as it follows the local records and
    // not the delayed push.
    room->setText("Plan", room->notes()[0].id);
    EXPECT_TRUE(card.find(byText("1 note \u00b7 Plan")).exists());
    ASSERT_TRUE(card.find(byLabel("Open Room")).tap());
    // The callback gets the project's name, taken from the last part of the folder's path, not the
    // path itself.
    EXPECT_EQ(opened, std::vector<std::string>{"app"});
}

TEST_F(RoomSectionTest, AnUnavailableRoomSaysWhyAndThePlainFormHasNoFrame) {
    // With no slash this isn't owner/name, so the lookup fails before there is a room to join. The
    // button to open the room stays even so.
    host->settings[{"rooms", "project"}] = std::string("team");
    Rendered card = draw(section(true));
    ASSERT_TRUE(waitFor([&] { return card.find(byText("The room isn't available")).exists(); }));
    EXPECT_TRUE(card.find(byText("Forgely refused (422): Room Project should be owner/name")).exists());
    EXPECT_TRUE(card.find(byLabel("Open Room")).exists());
    Node plain = card.root();
    EXPECT_EQ(plain.padding().top, 0);
    // The plain form keeps its background and border layers and makes them fully transparent, so
    // both counts stay 1.
    ASSERT_EQ(plain.backgrounds().size(), 1u);
    EXPECT_EQ(plain.backgrounds()[0].color().alpha, 0);
    ASSERT_EQ(plain.overlays().size(), 1u);
    EXPECT_EQ(plain.overlays()[0].color().alpha, 0);

    Rendered framed = draw(section(false));
    ASSERT_TRUE(waitFor([&] { return framed.find(byText("The room isn't available")).exists(); }));
    EXPECT_EQ(framed.root().padding().top, 14);
    EXPECT_EQ(framed.root().backgrounds()[0].color().alpha, 1);
    EXPECT_EQ(framed.root().overlays()[0].color(), rgb(vexo::AppearanceCenter::shared().current().colors.separator));
}

TEST_F(RoomSectionTest, StoppingCancelsTheLookupSoNothingIsJoined) {
    auto model = RoomSectionModel::make("/Users/a/src/app", hub);
    // A folder under ".lane" takes the name of the project above it, so both models look for the
    // same room, "app".
    auto other = RoomSectionModel::make("/x/app/.lane/trees/fix-1", hub);
    EXPECT_EQ(other->name, "app");
    model->start();
    other->start();
    model->stop();
    // Once other is open the shared lookup has surely ended. model having no connection is then
    // due to stop, not to checking too early, and users at 1 shows it took no hold either.
    ASSERT_TRUE(waitFor([&] { return other->phase.peek().kind == SectionPhase::open; }));
    EXPECT_FALSE(model->connection.peek());
    EXPECT_EQ(other->connection.peek()->users, 1);
    other->stop();
    EXPECT_TRUE(hub->connections.peek().empty());
}

TEST_F(RoomSectionTest, TheSidebarShowsTheFocusedProjectsSection) {
    auto projects = std::make_shared<vexo::testing::FakeProjects>();
    host->projectsService = projects;
    auto focus = std::make_shared<RoomFocus>(scope);
    EXPECT_FALSE(focus->project.peek());
    EXPECT_TRUE(focus->signedIn.peek());
    Rendered panel = draw(RoomFocusView{focus, hub, [](const std::string&) {}});
    EXPECT_FALSE(panel.find(byLabel("Open Room")).exists());
    projects->focusedFolder = "/Users/a/src/app";
    // The fake doesn't announce its new focus here, so sync is called by hand to read it.
    focus->sync();
    EXPECT_TRUE(panel.find(byText("Joining app\u2026")).exists());
}

TEST_F(RoomSectionTest, ThePresenceItemListsLiveRoomsByTitleAndRevealsOnClick) {
    auto make = [&](const std::string& title, std::int64_t number) {
        return RoomConnection::make({"dev1/vexo-rooms", number, "VEXO \u00b7 " + title}, scope, "VEXO on Studio");
    };
    auto web = make("web", 1), api = make("api", 2), slow = make("zzz", 3);
    std::vector<RoomRef> revealed;
    // Put straight into the table and never connected: each goes live only when handle gets its
    // "init", and slow gets none.
    hub->connections.set({{web->ref(), web}, {api->ref(), api}, {slow->ref(), slow}});
    Rendered item = draw(PresenceStatus{hub, [&](const RoomRef& ref) { revealed.push_back(ref); }});
    EXPECT_TRUE(item.findAll(byRole(Role::button)).empty()) << "nothing is live";

    // api counts its self and one peer, 2; web has no self, so just its peer, 1. By number web
    // would come first, but the entries are sorted by title.
    api->handle(JSON::parse(R"({"t":"init","self":)" + peer("dev1") + R"(,"peers":[)" + peer("ana") + R"(],"records":{}})"));
    web->handle(JSON::parse(R"({"t":"init","peers":[)" + peer("bo") + R"(],"records":{}})"));
    auto entries = item.findAll(byRole(Role::button));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find(byText("2 in api")).exists(), true);
    EXPECT_EQ(entries[1].find(byText("1 in web")).exists(), true);
    EXPECT_EQ(entries[0].help(), "Show the room");
    ASSERT_TRUE(entries[1].tap());
    EXPECT_EQ(revealed, std::vector<RoomRef>{web->ref()});

    // A room that is trying to reconnect drops out of the item and comes back once live, while web
    // stays throughout.
    api->status.set(RoomConnection::Status::reconnecting("Connection lost"));
    EXPECT_EQ(item.findAll(byRole(Role::button)).size(), 1u);
    api->status.set(RoomConnection::Status::live());
    EXPECT_EQ(item.findAll(byRole(Role::button)).size(), 2u);
}

}  // namespace
}  // namespace chambers
