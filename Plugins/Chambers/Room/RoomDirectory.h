#pragma once

// The rooms on the service: the room project (found, or made private under the signed-in person
// when missing), the rooms listed in it, and the room of a name (made when missing). Every call
// asks the service again; nothing is kept. Main thread; failures are AccountErrors (or the
// reader's error for a reply that does not fit).

#include "Room/RoomValues.h"

#include "Runtime/Task.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo {
class PluginScope;
}

namespace chambers {

class RoomDirectory {
public:
    // "VEXO · ": every room's canvas title begins with it.
    static constexpr std::string_view titlePrefix = "VEXO \u00b7 ";

    explicit RoomDirectory(std::shared_ptr<vexo::PluginScope> scope) : scope_(std::move(scope)) {}

    // owner/name: the setting "project" without surrounding spaces and tabs, else the login
    // followed by "/vexo-rooms".
    vexo::rt::Task<std::string> project() const;
    // The rooms of the first page of 100 canvases, removed ones and unprefixed ones left out.
    vexo::rt::Task<std::vector<RoomRef>> list(std::string project) const;
    // The first listed room whose title is the prefix and the name, or a new canvas of that title.
    vexo::rt::Task<RoomRef> room(std::string name) const;

private:
    // The work of each call, given the scope itself: a call's task may outlive this value.
    static vexo::rt::Task<std::string> projectOf(std::shared_ptr<vexo::PluginScope> scope);
    static vexo::rt::Task<std::vector<RoomRef>> listOf(std::shared_ptr<vexo::PluginScope> scope, std::string project);
    static vexo::rt::Task<RoomRef> roomOf(std::shared_ptr<vexo::PluginScope> scope, std::string name);

    std::shared_ptr<vexo::PluginScope> scope_;
};

}  // namespace chambers
