#pragma once

// The model of one "room" tab: finds the room of its name through the hub (made on the service
// when missing), joins it through the hub's shared connection, lists the project's other rooms for
// switching, and follows the account: signed out, it gives its connection back and asks for a
// sign-in. `dispose()` gives the connection back and cancels a lookup under way, so a tab closed
// while its room is being found never joins it. Main thread.

#include "RoomHub.h"

#include "Kit/Account.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Observable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {
class TabContext;
}

namespace chambers {

class RoomTabModel : public std::enable_shared_from_this<RoomTabModel> {
public:
    struct Phase {
        enum class Case { signedOut, finding, open, failed };
        Case kind = Case::finding;
        std::string message;  // for failed

        static Phase failed(std::string message) { return {Case::failed, std::move(message)}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // Sets the tab's title, follows the account while the tab lives, and starts.
    static std::shared_ptr<RoomTabModel> make(std::string name, std::shared_ptr<RoomHub> hub,
                                              std::shared_ptr<vexo::TabContext> tab);

    // "Room · " and the name.
    static std::string title(const std::string& name);

    vexo::rt::Observable<std::string> name;
    vexo::rt::Observable<Phase> phase{Phase{}};
    vexo::rt::Observable<std::shared_ptr<RoomConnection>> connection;
    vexo::rt::Observable<std::vector<RoomRef>> rooms;
    // The account's sign-in state as of the last account change.
    vexo::rt::Observable<vexo::SignInState> signIn{vexo::SignInState::signedOut()};

    const std::shared_ptr<RoomHub>& hub() const { return hub_; }
    std::optional<vexo::Account> account() const;

    // Brings the tab in line with the account: signed out, gives the connection back; signed in
    // without a connection, looks the room up.
    void start();
    void signInNow();
    // Moves the tab to another listed room: its name, saved state, title and connection.
    void switchTo(const RoomRef& room);
    // Gives the connection back, cancels a lookup under way and stops following the account.
    void dispose();

private:
    struct Key {};

public:
    RoomTabModel(Key, std::string name, std::shared_ptr<RoomHub> hub, std::shared_ptr<vexo::TabContext> tab);

private:
    static vexo::rt::Task<void> lookingUp(std::weak_ptr<RoomTabModel> weak, std::shared_ptr<RoomHub> hub, std::string name);

    std::shared_ptr<RoomHub> hub_;
    std::shared_ptr<vexo::TabContext> tab_;
    // The model's own observers, ended by dispose().
    std::shared_ptr<vexo::PluginScope> scope_;
    vexo::rt::CancellationSource lookups_;
    bool disposed_ = false;
};

}  // namespace chambers
