// The room tab's model: its lookup, switching rooms and following the account.

#include "Tab/RoomTabModel.h"

#include "Room/RoomTasks.h"
#include "Tab/RoomTabState.h"

#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"

namespace chambers {

using TabCase = RoomTabModel::Phase::Case;

// Moves a tab between signed out, finding, open and failed. make() is the way in: it fills scope_,
// which the constructor leaves empty and dispose() needs, then hooks account changes to start().
// start() either gives the connection back or launches lookingUp(), which sets the connection
// before the open phase and fills the room list last. switchTo() swaps the connection and leaves
// phase and list alone.
RoomTabModel::RoomTabModel(Key, std::string name, std::shared_ptr<RoomHub> hub, std::shared_ptr<vexo::TabContext> tab)
    : name(std::move(name)), hub_(std::move(hub)), tab_(std::move(tab)) {}

std::string RoomTabModel::title(const std::string& name) {
    return "Room \u00b7 " + name;
}

std::shared_ptr<RoomTabModel> RoomTabModel::make(std::string name, std::shared_ptr<RoomHub> hub,
                                                 std::shared_ptr<vexo::TabContext> tab) {
    auto model = std::make_shared<RoomTabModel>(Key{}, std::move(name), std::move(hub), std::move(tab));
    model->tab_->setTitle(title(model->name.peek()));
    model->scope_ = model->tab_->scope()->child("room");
    // The callback holds the model weakly because the model owns this scope; a strong capture
    // would tie the two in a cycle.
    model->scope_->onAccountChange([weak = std::weak_ptr<RoomTabModel>(model)] {
        if (auto self = weak.lock()) self->start();
    });
    model->start();
    return model;
}

std::optional<vexo::Account> RoomTabModel::account() const {
    return hub_->scope()->account().current();
}

void RoomTabModel::start() {
    if (disposed_) return;
    vexo::PluginAccount client = hub_->scope()->account();
    signIn.set(client.state());
    if (!client.current()) {
        if (auto held = connection.peek()) hub_->release(held);
        connection.set(nullptr);
        phase.set({TabCase::signedOut, {}});
        return;
    }
    // An account change while a room is joined must not start a second lookup or drop the open
    // phase.
    if (connection.peek()) return;
    phase.set({TabCase::finding, {}});
    startTask(lookingUp(weak_from_this(), hub_, name.peek()), lookups_.token());
}

vexo::rt::Task<void> RoomTabModel::lookingUp(std::weak_ptr<RoomTabModel> weak, std::shared_ptr<RoomHub> hub,
                                             std::string name) {
    RoomRef found;
    try {
        found = co_await hub->room(name);
    } catch (const vexo::rt::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        auto self = weak.lock();
        if (!self || self->disposed_) co_return;
        self->phase.set(Phase::failed(error.what()));
        hub->scope()->log("rooms.find.failed", name + ": " + error.what());
        co_return;
    }
    {
        // The strong reference ends with this block, so the model is not kept alive while the
        // directory is listed. An account change can start a second lookup during the first;
        // whichever finishes later sees the connection and stops here.
        auto self = weak.lock();
        if (!self || self->disposed_ || self->connection.peek()) co_return;
        self->connection.set(hub->connection(found));
        self->phase.set({TabCase::open, {}});
    }
    std::vector<RoomRef> listed;
    try {
        listed = co_await hub->directory().list(found.project);
    } catch (const vexo::rt::CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // The room is already open, so a failed listing only leaves the list empty and does not
        // turn the phase to failed.
        listed.clear();
    }
    if (auto self = weak.lock()) self->rooms.set(std::move(listed));
}

void RoomTabModel::signInNow() {
    hub_->scope()->account().signIn();
}

void RoomTabModel::switchTo(const RoomRef& room) {
    // The min() keeps substr() from throwing on a title shorter than the prefix; such a title
    // gives an empty name.
    std::string next = room.title.substr(std::min(room.title.size(), RoomDirectory::titlePrefix.size()));
    name.set(next);
    tab_->save(RoomTabState{next}.encoded());
    if (auto held = connection.peek()) hub_->release(held);
    connection.set(hub_->connection(room));
    tab_->setTitle(title(next));
}

void RoomTabModel::dispose() {
    if (disposed_) return;
    // Set before the cancel, so a lookup that still resumes finds the flag and does not join.
    disposed_ = true;
    lookups_.cancel();
    if (auto held = connection.peek()) hub_->release(held);
    connection.set(nullptr);
    scope_->dispose();
}

}  // namespace chambers
