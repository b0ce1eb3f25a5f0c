// The room hub: shared connections with their holder counts, the client name, the working title,
// sign-out, and one lookup per room name.

#include "RoomHub.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/ComputerName.h"
#include "Runtime/Gate.h"

#include <chrono>
#include <cstdlib>

namespace chambers {

struct RoomHub::Lookup {
    explicit Lookup(vexo::rt::MainLoop& loop) : done(loop) {}
    vexo::rt::Gate done;
    std::optional<RoomRef> result;
    std::exception_ptr error;
};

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

vexo::rt::Task<RoomRef> RoomHub::room(std::string name) {
    auto self = shared_from_this();
    if (auto found = lookups_.find(name); found != lookups_.end()) {
        auto waiting = found->second;
        while (!waiting->result && !waiting->error) co_await waiting->done.wait(std::chrono::hours(24));
        if (waiting->error) std::rethrow_exception(waiting->error);
        co_return *waiting->result;
    }
    auto lookup = std::make_shared<Lookup>(vexo::MainThread::loop());
    lookups_[name] = lookup;
    try {
        auto finding = directory().room(name);
        lookup->result = co_await std::move(finding);
    } catch (...) {
        lookup->error = std::current_exception();
    }
    lookups_.erase(name);
    lookup->done.open();
    if (lookup->error) std::rethrow_exception(lookup->error);
    co_return *lookup->result;
}

}  // namespace chambers
