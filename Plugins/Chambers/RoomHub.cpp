// The room hub: shared connections with their holder counts, the client name, the working title,
// sign-out, and one lookup per room name.

#include "RoomHub.h"

#include "Room/RoomTasks.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/ComputerName.h"
#include "Runtime/Gate.h"

#include <chrono>
#include <cstdlib>
#include <functional>

namespace chambers {

// One lookup of a name and the askers waiting for it. It runs as a task of its own, so one asker
// going away cancels only that asker's wait; it is cancelled once nobody waits any more.
struct RoomHub::Lookup {
    explicit Lookup(vexo::rt::MainLoop& loop) : done(loop) {}
    vexo::rt::Gate done;
    std::optional<RoomRef> result;
    std::exception_ptr error;
    int waiting = 0;
    vexo::rt::CancellationSource stop;
};

namespace {

// Counts one asker as waiting for the lookup while it lives; the last to go, before the lookup
// ends, stops it and lets the next asker of the name start afresh.
class Waiting {
public:
    Waiting(std::shared_ptr<RoomHub::Lookup> lookup, std::function<void()> last)
        : lookup_(std::move(lookup)), last_(std::move(last)) {
        ++lookup_->waiting;
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() {
        if (--lookup_->waiting > 0 || lookup_->done.isOpen()) return;
        lookup_->stop.cancel();
        last_();
    }

private:
    std::shared_ptr<RoomHub::Lookup> lookup_;
    std::function<void()> last_;
};

}  // namespace

RoomHub::RoomHub(Key, std::shared_ptr<vexo::PluginScope> scope, std::string client)
    : scope_(std::move(scope)), client_(std::move(client)) {}

std::string RoomHub::clientName(const std::string& application, const std::optional<std::string>& instance,
                                const std::optional<std::string>& computer) {
    std::string name = application;
    if (instance) name += " \u00b7 " + *instance;
    return name + " on " + (computer && !computer->empty() ? *computer : "a computer");
}

std::shared_ptr<RoomHub> RoomHub::make(std::shared_ptr<vexo::PluginScope> scope) {
    // There is no bundle here to name the application; it is the product's name.
    std::optional<std::string> instance;
    if (const char* value = std::getenv("VEXO_INSTANCE")) instance = value;
    auto hub = std::make_shared<RoomHub>(Key{}, std::move(scope),
                                         clientName("VEXO", instance, vexo::base::computerName()));
    return hub;
}

std::shared_ptr<RoomConnection> RoomHub::connection(const RoomRef& ref) {
    if (auto found = connections.peek().find(ref); found != connections.peek().end()) {
        ++found->second->users;
        return found->second;
    }
    auto made = RoomConnection::make(ref, scope_, client_);
    made->users = 1;
    made->setWorking(working_);
    connections.update([&](Table& table) { table[ref] = made; });
    made->connect();
    return made;
}

void RoomHub::release(const std::shared_ptr<RoomConnection>& connection) {
    if (--connection->users > 0) return;
    connection->close();
    // A connection dropped by closeAll may have been replaced since: only its own entry goes.
    auto found = connections.peek().find(connection->ref());
    if (found != connections.peek().end() && found->second == connection)
        connections.update([&](Table& table) { table.erase(connection->ref()); });
}

void RoomHub::setWorking(const std::string& title) {
    working_ = title;
    for (const auto& [ref, connection] : connections.peek()) connection->setWorking(title);
}

void RoomHub::accountChanged() {
    if (!scope_->account().current()) closeAll();
}

void RoomHub::closeAll() {
    for (const auto& [ref, connection] : connections.peek()) connection->close();
    connections.set({});
}

void RoomHub::forget(const std::string& name, const std::shared_ptr<Lookup>& lookup) {
    if (auto found = lookups_.find(name); found != lookups_.end() && found->second == lookup) lookups_.erase(found);
}

vexo::rt::Task<void> RoomHub::finding(std::weak_ptr<RoomHub> weak, RoomDirectory directory, std::string name,
                                      std::shared_ptr<Lookup> lookup) {
    try {
        auto asking = directory.room(name);
        lookup->result = co_await std::move(asking);
    } catch (...) {
        lookup->error = std::current_exception();
    }
    if (auto self = weak.lock()) self->forget(name, lookup);
    lookup->done.open();
}

vexo::rt::Task<RoomRef> RoomHub::room(std::string name) {
    auto self = shared_from_this();
    std::shared_ptr<Lookup> lookup;
    if (auto found = lookups_.find(name); found != lookups_.end()) {
        lookup = found->second;
    } else {
        lookup = std::make_shared<Lookup>(vexo::MainThread::loop());
        lookups_[name] = lookup;
        startTask(finding(weak_from_this(), directory(), name, lookup), lookup->stop.token());
    }
    Waiting waiting(lookup, [weak = weak_from_this(), name, lookup] {
        if (auto hub = weak.lock()) hub->forget(name, lookup);
    });
    while (!lookup->result && !lookup->error) co_await lookup->done.wait(std::chrono::hours(24));
    if (lookup->error) std::rethrow_exception(lookup->error);
    co_return *lookup->result;
}

}  // namespace chambers
