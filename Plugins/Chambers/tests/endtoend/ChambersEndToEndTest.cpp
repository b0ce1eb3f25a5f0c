// Rooms in the real host: the host, with a private terminal core, loads libChambers.so and signs
// in to the fake Forgely; "Open Room" on a focused fake-agent session in ".../app" opens the app
// room's tab; another account joins from its own connection and is seen in the people column and
// the presence item; notes travel both ways; a picture address outside the web is never read; a
// closed tab leaves the room; and signing out shows the sign-in prompt and empties the presence item.

#include "PluginEndToEndFixture.h"

#include "Room/RoomConnection.h"
#include "RoomsFixture.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"
#include "Host/ContributionRegistry.h"
#include "Host/HostAccount.h"
#include "Host/Workspace.h"
#include "Testing/FakeForgely.h"
#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/NativeView.h"

#include <filesystem>

namespace chambers {
namespace {

using namespace vexo;
using namespace vexo::ui;
using host::testing::PluginEndToEnd;

constexpr const char* signInToken = "fgt_rooms_s3cret";

class ChambersEndToEnd : public PluginEndToEnd {
protected:
    vexo::testing::FakeForgely forgely{temporary.path() / "forgely", "dev1"};

    // A view the host made for the plug-in, in a window of its own, for the driver.
    Rendered show(const PluginView& view, PluginView::Sizing sizing, Size size) {
        auto hosting = std::dynamic_pointer_cast<HostingView>(view.makeNSView(sizing));
        EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        hosting->setBaseEnvironment(values);
        auto window = NativeWindow::make(Rect{{0, 0}, size});
        window->setContentView(hosting);
        windows.push_back(window);
        return Rendered(hosting);
    }
    std::vector<std::shared_ptr<NativeWindow>> windows;
};

TEST_F(ChambersEndToEnd, OpenRoomJoinsTheSessionsProjectRoomWithAnotherPerson) {
    forgely.acceptToken(signInToken);
    forgely.rooms().setAvatar("dev2", "file:///etc/passwd");
    addPlugins({"libChambers.so"});
    host::Host& host = startCoreHost();
    host.setSetting("vexo", "vexo.forgely.api", SettingValue(forgely.origin()));
    await(host.signIn()->saveToken(signInToken));
    ASSERT_TRUE(until([&] { return host.signIn()->account().has_value(); }));
    host.loadPlugins();

    const std::filesystem::path app = project() / "app";
    std::filesystem::create_directories(app);
    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    SessionID session = await(sessions->start(AgentStart{.agent = "claude", .folder = app.string(), .title = "Ship the API"}));
    host.workspace()->openThread(session.rawValue, app.string(), std::string("Ship the API"), ThreadPlacement::focusedPane);
    ASSERT_TRUE(until([&] {
        auto focused = host.workspace()->focusedTab();
        return focused && focused->type == "vexo.session";
    }));

    auto open = host.contributions().find(ContributionKind::commands, "rooms.open");
    ASSERT_TRUE(open);
    open->contribution.as<Contribution::Command>()->run();
    std::vector<OpenTab> rooms = host.workspace()->openTabs("rooms.room");
    ASSERT_EQ(rooms.size(), 1u);
    ASSERT_TRUE(until([&] { return host.workspace()->openTabs("rooms.room")[0].info.title == "Room \u00b7 app"; }));
    const host::Workspace::Tab* tab = host.stages()->tab(rooms[0].info.id);
    ASSERT_TRUE(tab && tab->view);
    Rendered room = show(*tab->view, PluginView::Sizing::fill, {1100, 700});
    ASSERT_TRUE(until([&] { return room.find(byText("HERE NOW \u00b7 1")).exists(); }));
    EXPECT_TRUE(room.find(byText("app")).exists());
    EXPECT_TRUE(room.find(byText("dev1/vexo-rooms")).exists());

    // Another person joins from another account.
    std::vector<vexo::testing::FakeRooms::Canvas> canvases = forgely.rooms().canvases("dev1/vexo-rooms");
    ASSERT_EQ(canvases.size(), 1u);
    auto other = vexo::testing::FakeHost::make();
    other->accountService = std::make_shared<chambers::testing::ForgelyAccount>(forgely, "dev2");
    auto otherScope = other->makeScope("rooms");
    auto theirs = RoomConnection::make({"dev1/vexo-rooms", canvases[0].number, canvases[0].title}, otherScope,
                                       "VEXO on Laptop");
    theirs->setWorking("Review the schema");
    theirs->connect();
    ASSERT_TRUE(until([&] { return room.find(byText("HERE NOW \u00b7 2")).exists(); }));
    ASSERT_TRUE(until([&] { return room.find(byText("Review the schema")).exists(); }));
    EXPECT_TRUE(room.find(byText("VEXO on Laptop")).exists());
    EXPECT_TRUE(room.find(byText("dev2")).exists());
    EXPECT_TRUE(room.findAll(byKind(NodeKind::image)).empty()) << "file:///etc/passwd is never read";
    auto hostPresent = [&] {
        for (const auto& [session, presence] : theirs->presence())
            if (presence.working == "Ship the API") return true;
        return false;
    };
    ASSERT_TRUE(until(hostPresent)) << "the host announces the focused session's title";

    auto presence = host.contributions().find(ContributionKind::statusItems, "rooms.presence");
    ASSERT_TRUE(presence);
    Rendered item = show(presence->contribution.as<Contribution::StatusItem>()->view, PluginView::Sizing::fit, {400, 30});
    ASSERT_TRUE(until([&] { return item.find(byText("2 in app")).exists(); }));

    // A note typed in the host reaches the other person; theirs shows in a card.
    ASSERT_TRUE(room.find(byLabel("New Note")).tap());
    ASSERT_TRUE(until([&] { return room.findAll(byKind(NodeKind::textField)).size() == 1; }));
    room.findAll(byKind(NodeKind::textField))[0].setText("Plan the release");
    ASSERT_TRUE(until([&] { return theirs->notes().size() == 1 && theirs->notes()[0].text == "Plan the release"; }));
    theirs->addNote();
    theirs->setText("From the laptop", theirs->notes().back().id);
    ASSERT_TRUE(until([&] {
        auto fields = room.findAll(byKind(NodeKind::textField));
        return fields.size() == 2 && fields[1].fieldText() == "From the laptop";
    }));

    // Closing the tab takes the host's presence record out of the room; opening it again brings it back.
    host.workspace()->closeTab(rooms[0].info.id);
    ASSERT_TRUE(until([&] { return !hostPresent(); })) << "a closed tab leaves the room";
    open->contribution.as<Contribution::Command>()->run();
    rooms = host.workspace()->openTabs("rooms.room");
    ASSERT_EQ(rooms.size(), 1u);
    ASSERT_TRUE(until([&] { return host.stages()->tab(rooms[0].info.id) != nullptr; }));
    room = show(*host.stages()->tab(rooms[0].info.id)->view, PluginView::Sizing::fill, {1100, 700});
    ASSERT_TRUE(until([&] { return room.find(byText("HERE NOW \u00b7 2")).exists() && hostPresent(); }));

    // Signing out: the tab asks for a sign-in again and the presence item empties.
    host.signIn()->signOut();
    ASSERT_TRUE(until([&] { return room.find(byText("Sign in to use rooms")).exists(); }));
    ASSERT_TRUE(until([&] { return item.findAll(byRole(Role::button)).empty(); }));

    theirs->close();
    ASSERT_TRUE(until([&] { return !theirs->hasSocket(); }));
    otherScope->dispose();
    sessions->stop(session);
    for (auto& window : windows) window->setContentView(nullptr);
}

}  // namespace
}  // namespace chambers
