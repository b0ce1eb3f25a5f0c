// The rooms plug-in's activation, its room names and its open, reveal and copy actions.

#include "Chambers.h"

#include "Project/RoomFocus.h"
#include "Project/RoomSection.h"
#include "RoomNames.h"
#include "Tab/RoomTabModel.h"
#include "Tab/RoomTabState.h"
#include "Tab/RoomView.h"
#include "Views/PresenceStatus.h"

#include "Kit/Pasteboard.h"
#include "Kit/PluginScope.h"
#include "Kit/Sidebar.h"
#include "Kit/TabContext.h"
#include "Kit/TabStates.h"

#include "UI/View.h"

#include <algorithm>

namespace chambers {

// Works out which room belongs to the focused tab, and finds, opens or reveals that room's tab by
// decoding the room name kept in each tab's state. activate joins this to the host: it makes the
// hub and the sidebar focus first, then registers views, commands and listeners that reach them
// through weak pointers and show an empty view or do nothing once those are gone. The open
// callback is shared by the command, the project section and the sidebar section, so all three
// reuse an existing tab in the same way.
std::string Chambers::projectName(const std::string& path) {
    // The namespace must be spelled out: an unqualified call would find this member function and
    // recurse without end.
    return chambers::projectName(path);
}

// The first answer wins: a conversation's folder, then a room tab's own name, then the lobby. With
// no tab focused it is the lobby at once.
std::string Chambers::roomName(vexo::WorkspaceAccess& workspace) {
    std::optional<vexo::TabInfo> focused = workspace.focusedTab();
    if (!focused) return std::string(lobby);
    // The focused tab's state is taken from the list of open tabs of its type, matched by id; a
    // tab that is not in the list yields no state.
    auto stateOf = [&]() -> std::optional<vexo::Data> {
        for (const vexo::OpenTab& tab : workspace.openTabs(focused->type))
            if (tab.info.id == focused->id) return tab.state;
        return std::nullopt;
    };
    // A conversation whose state does not decode or names no folder falls through to the room
    // check below, and from there to the lobby.
    if (focused->type == sessionTabType || focused->type == chatTabType)
        if (auto session = vexo::ChatTabState::decode(stateOf()); session && session->folder)
            return projectName(*session->folder);
    if (auto room = RoomTabState::decode(stateOf())) return room->name;
    return std::string(lobby);
}

void Chambers::openRoom(vexo::WorkspaceAccess& workspace, const std::string& roomType, const std::string& name) {
    // Tabs whose state does not decode are passed over. Names must match exactly, so a tab for
    // "Site" is not reused for "site".
    for (const vexo::OpenTab& tab : workspace.openTabs(roomType))
        if (auto state = RoomTabState::decode(tab.state); state && state->name == name) {
            workspace.revealTab(tab.info.id);
            return;
        }
    workspace.openTab(roomType, RoomTabState{name}.encoded(), vexo::TabPlacement::splitRight);
}

// A RoomRef carries the full title while a tab's state holds the bare name, so the directory's
// prefix is put in front of the name before the two are compared. Without a match nothing happens.
void Chambers::reveal(vexo::WorkspaceAccess& workspace, const std::string& roomType, const RoomRef& room) {
    for (const vexo::OpenTab& tab : workspace.openTabs(roomType))
        if (auto state = RoomTabState::decode(tab.state);
            state && std::string(RoomDirectory::titlePrefix) + state->name == room.title) {
            workspace.revealTab(tab.info.id);
            return;
        }
}

bool Chambers::copyLink(vexo::PluginScope& scope, const RoomHub& hub) {
    std::optional<vexo::Account> account = scope.account().current();
    const RoomHub::Table& table = hub.connections.peek();
    // The account is tested first, so someone signed out is told to sign in even when no room is
    // open either. The empty test also guarantees that min_element below returns an element that
    // can be read.
    if (!account || table.empty()) {
        scope.refuse(!account ? "Sign in to copy a room link." : "Open a room to copy its link.");
        return false;
    }
    // The table has no order of its own: the first by title, so the choice is always the same.
    auto first = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
        // Equal titles are settled by the lower number: of two rooms with the same title numbered
        // 7 and 12, the one numbered 7 is copied.
        return a.first.title != b.first.title ? a.first.title < b.first.title : a.first.number < b.first.number;
    });
    vexo::copyText(first->first.webURL(account->origins).string());
    return true;
}

void Chambers::activate(std::shared_ptr<vexo::PluginScope> scope) {
    // Registrations hold the hub and the focus weakly: the hub holds the scope, whose host keeps
    // the registrations. The scope's own clean-up holds both until it is disposed.
    auto hub = RoomHub::make(scope);
    std::weak_ptr<RoomHub> weakHub = hub;
    const std::string roomType = scope->qualify("room");
    std::shared_ptr<vexo::WorkspaceAccess> workspace = scope->workspace();
    // Captures by value, because the callbacks that copy it run after activate has returned.
    auto open = [workspace, roomType](const std::string& name) { openRoom(*workspace, roomType, name); };

    scope->tabType("room", "Room", "person.2.wave.2", false, false,
                   [weakHub](std::shared_ptr<vexo::TabContext> tab) {
                       auto hub = weakHub.lock();
                       if (!hub) return vexo::PluginView([] { return vexo::ui::View(); });
                       // A tab without a readable state shows the lobby instead of failing.
                       std::optional<RoomTabState> state = RoomTabState::decode(tab->state());
                       auto model = RoomTabModel::make(state ? state->name : std::string(lobby), hub, tab);
                       // This handler owns the model for as long as the tab's scope keeps it, and
                       // disposes it at the end. The view below holds the model weakly, so without
                       // this capture nothing here would keep it alive once the factory returns.
                       tab->scope()->onDispose([model] { model->dispose(); });
                       std::weak_ptr<RoomTabModel> weakModel = model;
                       return vexo::PluginView([weakModel] {
                           auto shown = weakModel.lock();
                           return shown ? vexo::ui::View(RoomView{shown}) : vexo::ui::View();
                       });
                   });
    scope->command("open", "Open Room", std::nullopt, std::nullopt, {},
                   [workspace, open] { open(roomName(*workspace)); });
    // Nothing to copy (no account, no open room) beeps, says why and leaves the pasteboard as it was.
    std::weak_ptr<vexo::PluginScope> weakScope = scope;
    scope->command("copyLink", "Copy Room Link", std::nullopt, std::nullopt, {}, [weakScope, weakHub] {
        auto live = weakScope.lock();
        auto hub = weakHub.lock();
        if (live && hub) copyLink(*live, *hub);
    });
    scope->statusItem("presence", vexo::StatusAlignment::trailing, 0, vexo::PluginView([weakHub, workspace, roomType] {
                          auto hub = weakHub.lock();
                          if (!hub) return vexo::ui::View();
                          return vexo::ui::View(PresenceStatus{hub, [workspace, roomType](const RoomRef& room) {
                                                                   reveal(*workspace, roomType, room);
                                                               }});
                      }));
    // Focusing a tab that is not a conversation leaves the last working title in place; it is not
    // cleared.
    auto presenceTitle = [weakHub](const std::optional<vexo::TabInfo>& tab) {
        auto hub = weakHub.lock();
        if (hub && tab && (tab->type == sessionTabType || tab->type == chatTabType)) hub->setWorking(tab->title);
    };
    scope->onFocusedTabChange(presenceTitle);
    // Covers the tab that is already focused at activation, for which no change may be reported.
    presenceTitle(workspace->focusedTab());
    scope->projectSection("room", "Room", 10, vexo::ProjectSection::Placement::main,
                          [](const std::string&) { return true; },
                          [weakHub, open](const std::string& project) {
                              auto hub = weakHub.lock();
                              return hub ? vexo::ui::View(RoomSection(project, hub, false, open)) : vexo::ui::View();
                          });
    auto focus = std::make_shared<RoomFocus>(scope);
    std::weak_ptr<RoomFocus> weakFocus = focus;
    vexo::sidebarSection(
        *scope, "room", "Room", 40,
        [weakFocus]() -> std::optional<vexo::SidebarSectionState> {
            auto shown = weakFocus.lock();
            // The sidebar section has a state only with both a project on screen and someone
            // signed in; sync refreshes the two values.
            if (!shown || !shown->project.get() || !shown->signedIn.get()) return std::nullopt;
            return vexo::SidebarSectionState{};
        },
        [weakFocus, weakHub, open] {
            auto shown = weakFocus.lock();
            auto hub = weakHub.lock();
            return shown && hub ? vexo::ui::View(RoomFocusView{shown, hub, open}) : vexo::ui::View();
        });
    scope->onProjectsChange([weakFocus] {
        if (auto shown = weakFocus.lock()) shown->sync();
    });
    scope->onFocusedTabChange([weakFocus](const std::optional<vexo::TabInfo>&) {
        if (auto shown = weakFocus.lock()) shown->sync();
    });
    scope->onAccountChange([weakHub, weakFocus] {
        if (auto hub = weakHub.lock()) hub->accountChanged();
        if (auto shown = weakFocus.lock()) shown->sync();
    });
    // The focus is captured without being used, purely to keep it alive: otherwise each weakFocus
    // above would expire when activate returns, and the sidebar section would stay empty.
    scope->onDispose([hub, focus] { hub->closeAll(); });
}

}  // namespace chambers
