#pragma once

// The project-rooms plug-in's principal object. Its activation makes the room hub and the
// sidebar's focus, registers the "room" tab type, the "Open Room" and "Copy Room Link" commands,
// the presence status item, the project page's and the sidebar's Room sections, and keeps the
// working title, the sidebar and the open rooms in step with the host; disposing the scope closes
// every room. It also names rooms: after the focused conversation's project, a focused room tab's
// own room, else "Lobby". Main thread.

#include "RoomHub.h"

#include "Kit/VEXOPlugin.h"
#include "Kit/Workspace.h"

#include <memory>
#include <string>

namespace chambers {

class Chambers final : public vexo::VEXOPlugin {
public:
    // The tab types whose state names a conversation's folder.
    static constexpr std::string_view sessionTabType = "vexo.session";
    static constexpr std::string_view chatTabType = "chat.chat";

    static std::string projectName(const std::string& path);
    // The room of what the workspace has focused.
    static std::string roomName(vexo::WorkspaceAccess& workspace);
    // Reveals the first room tab of that name, else opens one split to the right.
    static void openRoom(vexo::WorkspaceAccess& workspace, const std::string& roomType, const std::string& name);
    // Reveals the first room tab showing the room; never opens one.
    static void reveal(vexo::WorkspaceAccess& workspace, const std::string& roomType, const RoomRef& room);
    // Puts the web address of the open room first by title on the pasteboard; false (nothing
    // copied, a beep and the reason told) without an account or an open room.
    static bool copyLink(vexo::PluginScope& scope, const RoomHub& hub);

    void activate(std::shared_ptr<vexo::PluginScope> scope) override;
};

}  // namespace chambers
