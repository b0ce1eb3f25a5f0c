#pragma once

// The one owner of the live rooms of a rooms activation: every view that shows a room asks the hub
// for its connection and gives it back, so one room is joined once however many places show it.
// The hub carries what every connection announces about this client (its name and the working
// title), runs one room lookup per name at a time, and closes everything on sign-out. Main thread.

#include "Room/RoomConnection.h"
#include "Room/RoomDirectory.h"

#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace chambers {

class RoomHub : public std::enable_shared_from_this<RoomHub> {
public:
    using Table = std::unordered_map<RoomRef, std::shared_ptr<RoomConnection>>;

    static std::shared_ptr<RoomHub> make(std::shared_ptr<vexo::PluginScope> scope);

    // The application name, " · " and the instance when one is given (even empty), " on " and the
    // computer's name ("a computer" when the system gives none).
    static std::string clientName(const std::string& application, const std::optional<std::string>& instance,
                                  const std::optional<std::string>& computer);

    vexo::rt::Observable<Table> connections;

    const std::shared_ptr<vexo::PluginScope>& scope() const { return scope_; }
    const std::string& client() const { return client_; }
    const std::optional<std::string>& working() const { return working_; }
    RoomDirectory directory() const { return RoomDirectory(scope_); }

    // The shared connection of the room; each call is balanced by one release.
    std::shared_ptr<RoomConnection> connection(const RoomRef& ref);
    void release(const std::shared_ptr<RoomConnection>& connection);
    void setWorking(const std::string& title);
    // Closes everything when nobody is signed in any more.
    void accountChanged();
    void closeAll();

    // The room of that name, as the directory finds or makes it. Callers asking for one name while
    // its lookup runs wait for that lookup and get its result; nothing is kept afterwards. A caller
    // cancelled while it waits stops waiting, and only it: the lookup goes on while anyone waits.
    vexo::rt::Task<RoomRef> room(std::string name);

    struct Lookup;

private:
    struct Key {};

public:
    RoomHub(Key, std::shared_ptr<vexo::PluginScope> scope, std::string client);

private:
    static vexo::rt::Task<void> finding(std::weak_ptr<RoomHub> weak, RoomDirectory directory, std::string name,
                                        std::shared_ptr<Lookup> lookup);
    // Drops the name's lookup when it is still this one.
    void forget(const std::string& name, const std::shared_ptr<Lookup>& lookup);

    std::shared_ptr<vexo::PluginScope> scope_;
    std::string client_;
    std::optional<std::string> working_;
    std::unordered_map<std::string, std::shared_ptr<Lookup>> lookups_;
};

}  // namespace chambers
