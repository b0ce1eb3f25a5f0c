// The room connection's life: the ticket, the socket with its receive and ping loops, losses and
// reconnection, closing and notices.

#include "Room/RoomConnection.h"

#include "Room/RoomDerived.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/WebSocket.h"

#include "Runtime/Sleep.h"

#include <algorithm>
#include <cmath>

namespace chambers {

using namespace std::chrono_literals;
using vexo::rt::Task;

RoomConnection::RoomConnection(Key, RoomRef ref, std::shared_ptr<vexo::PluginScope> scope, std::string client)
    : ref_(std::move(ref)), scope_(std::move(scope)), client_(std::move(client)),
      derived_(std::make_unique<Derived>()) {
    // A change to `records` runs recordsRead, which brings the derived views up to date. The
    // callback captures a bare `this`, so the subscription must not outlive the connection.
    watchingRecords_ = records.onChange([this] { recordsRead(); });
}

std::shared_ptr<RoomConnection> RoomConnection::make(RoomRef ref, std::shared_ptr<vexo::PluginScope> scope,
                                                     std::string client) {
    return std::make_shared<RoomConnection>(Key{}, std::move(ref), std::move(scope), std::move(client));
}

RoomConnection::~RoomConnection() {
    life_.cancel();
    for (auto& [id, handle] : pendingText_) handle.cancel();
}

std::string RoomConnection::compact(const std::string& session) {
    std::string out;
    out.reserve(session.size());
    for (char c : session)
        if (c != '-') out.push_back(c);
    return out;
}

namespace {

struct Ticket {
    std::string ticket;
    vexo::URL url;
    std::string mode;
};

// Turns the service's answer into a ticket, throwing when one of the three members is missing or
// not text, or when the URL lacks a scheme or host. open catches the throw and counts it as a
// loss.
Ticket readTicket(const vexo::Data& bytes) {
    JSON answer = JSON::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const JSON* ticket = answer["ticket"];
    const JSON* url = answer["url"];
    const JSON* mode = answer["mode"];
    if (!ticket || !ticket->string() || !url || !url->string() || !mode || !mode->string())
        throw std::runtime_error("The room's ticket isn't readable.");
    vexo::URL address(*url->string());
    if (address.scheme().empty() || address.host().empty())
        throw std::runtime_error("The room's ticket isn't readable.");
    return {*ticket->string(), address, *mode->string()};
}

}  // namespace

Task<void> RoomConnection::opening(std::shared_ptr<RoomConnection> self) { co_await self->open(); }

void RoomConnection::connect() {
    closed_ = false;
    startTask(opening(shared_from_this()), life_.token());
}

// Called with the connection held by the task that awaits it.
Task<void> RoomConnection::open() {
    // close leaves life_ alone, so a retry asleep at that moment still wakes and comes here; this
    // check ends it.
    if (closed_) co_return;
    // Retries skip this, so the reason set by lost stays visible while they run.
    if (attempt_ == 0) status.set(Status::connecting());

    Ticket ticket;
    try {
        auto asking = scope_->account().call(
            "POST", "/repos/" + projectPath(ref_.project) + "/documents/" + std::to_string(ref_.number) + "/room");
        vexo::Data bytes = co_await std::move(asking);
        ticket = readTicket(bytes);
    } catch (const vexo::rt::CancelledError&) {
        // Rethrown so that a cancellation is not counted as a loss, which would schedule another
        // try.
        throw;
    } catch (const std::exception& error) {
        lost(error.what());
        co_return;
    }
    if (closed_) co_return;
    if (!vexo::isSendableSocketURL(ticket.url)) {
        // The ticket is a credential: it never crosses the network in clear.
        lost("The room's address isn't secure.");
        co_return;
    }

    auto socket = vexo::WebSocket::open(vexo::MainThread::loop(), ticket.url, {.maximumMessageSize = maximumMessageSize});
    // Stored before the ticket is sent, so close can take the socket during the wait, and the
    // checks after it can tell whether this socket is still the current one.
    socket_ = socket;
    try {
        std::string first = JSON(JSON::Object{{"t", "ticket"}, {"ticket", ticket.ticket}}).write();
        auto sending = socket->send(std::move(first));
        co_await std::move(sending);
    } catch (const vexo::rt::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        if (!closed_ && socket_ == socket) lost(error.what());
        co_return;
    }
    if (closed_ || socket_ != socket) co_return;
    scope_->log("rooms.join", ref_.project + "#" + std::to_string(ref_.number) + " mode=" + ticket.mode);

    startTask(receiving(weak_from_this(), socket), receiving_.replace());
    startTask(pinging(weak_from_this()), pinging_.replace());
}

Task<void> RoomConnection::receiving(std::weak_ptr<RoomConnection> weak, std::shared_ptr<vexo::WebSocket> socket) {
    // Locked once for the whole loop, because receive uses members after each wait. The connection
    // therefore lives at least until the socket fails or the task is cancelled, as close does.
    auto self = weak.lock();
    if (!self) co_return;
    co_await self->receive(std::move(socket));
}

// Called with the connection held by the task that awaits it.
Task<void> RoomConnection::receive(std::shared_ptr<vexo::WebSocket> socket) {
    while (true) {
        vexo::WebSocketMessage message;
        try {
            auto receiving = socket->receive();
            message = co_await std::move(receiving);
        } catch (const vexo::WebSocketError& error) {
            // After close or a loss, socket_ no longer holds this socket, and its error must not
            // start a reconnection.
            if (socket_ != socket) co_return;
            std::string reason = socket->closeReason().empty() ? std::string(error.what()) : socket->closeReason();
            if (socket->closeCode() != 0) reason += " (" + std::to_string(socket->closeCode()) + ")";
            lost(reason);
            co_return;
        }
        JSON value;
        try {
            value = JSON::parse(std::string_view(reinterpret_cast<const char*>(message.bytes.data()), message.bytes.size()));
        } catch (const std::exception&) {
            continue;  // not JSON, or nested past the reader's limit
        }
        handle(value);
    }
}

Task<void> RoomConnection::pinging(std::weak_ptr<RoomConnection> weak) {
    while (true) {
        co_await vexo::rt::sleep(vexo::MainThread::loop(), 25s);
        // Locked after the sleep and released at the end of each round, so a sleeping ping does
        // not keep the connection alive.
        auto self = weak.lock();
        if (!self) co_return;
        self->sendLater(JSON::Object{{"t", "ping"}});
    }
}

Task<void> RoomConnection::retrying(std::weak_ptr<RoomConnection> weak, int seconds) {
    co_await vexo::rt::sleep(vexo::MainThread::loop(), std::chrono::seconds(seconds));
    auto self = weak.lock();
    if (!self) co_return;
    auto again = self->open();
    co_await std::move(again);
}

// Ends the current link and decides what follows: nothing after close, a final failure when nobody
// is signed in, otherwise a retry. receiving_ is left alone, because receive calls this from
// inside that task and returns right after.
void RoomConnection::lost(const std::string& reason) {
    pinging_.cancel();
    socket_.reset();
    scope_->log("rooms.lost", ref_.project + "#" + std::to_string(ref_.number) + ": " + reason);
    if (closed_) return;
    ++attempt_;
    if (!scope_->account().current()) {
        status.set(Status::failed("Signed out"));
        return;
    }
    status.set(Status::reconnecting(reason));
    // The first loss gives 1 << 1 = 2 seconds, then 4 and 8; from the fourth, 1 << 4 = 16 is cut
    // to 15. The inner minimum keeps the shift small however high attempt_ climbs.
    int delay = std::min(1 << std::min(attempt_, 4), 15);
    startTask(retrying(weak_from_this(), delay), life_.token());
}

namespace {

Task<void> closing(std::shared_ptr<vexo::WebSocket> socket) {
    // The wait gives the presence removal pushed by close time to go out before the socket is
    // closed.
    co_await vexo::rt::sleep(vexo::MainThread::loop(), 300ms);
    if (!socket) co_return;
    socket->cancel(1000);
    // Kept until the closing handshake is over, so the room hears the close.
    co_await socket->finished();
}

}  // namespace

Task<void> RoomConnection::clearing(std::weak_ptr<RoomConnection> weak, std::string text) {
    co_await vexo::rt::sleep(vexo::MainThread::loop(), 4s);
    auto self = weak.lock();
    // A newer notice with other text stays: its own timer clears it.
    if (self && self->notice.peek() == text) self->notice.set(std::nullopt);
}

void RoomConnection::close() {
    closed_ = true;
    // Pushed while socket_ is still set, since sendLater drops messages without one. The record
    // stays in the local `records`.
    if (const auto& own = me.peek()) push({}, {}, {"vexo:" + compact(own->session)});
    pinging_.cancel();
    receiving_.cancel();
    auto socket = std::move(socket_);
    socket_.reset();
    // Not cancelled with the connection: the socket is closed whatever happens meanwhile.
    startTask(closing(std::move(socket)), {});
}

void RoomConnection::show(const std::string& text) {
    notice.set(text);
    scope_->log("rooms.notice", text);
    startTask(clearing(weak_from_this(), text), life_.token());
}

namespace {

Task<void> sending(std::shared_ptr<vexo::WebSocket> socket, std::string text) {
    try {
        auto send = socket->send(std::move(text));
        co_await std::move(send);
    } catch (const vexo::WebSocketError&) {
        // A broken socket shows up in the receive loop.
    }
}

}  // namespace

void RoomConnection::sendLater(JSON message) {
    if (!socket_) return;
    // The text is written out now, and the task holds the socket itself with no token to cancel
    // it, so close does not stop a send under way.
    startTask(sending(socket_, message.write()), {});
}

// Builds one diff message: added ids map to records, updated ids to an old and new pair, removed
// ids to an empty object. With pushID_ at 4, removing "vexo:ab" sends id 5 with "removed" as
// {"vexo:ab": {}} and the other two empty.
void RoomConnection::push(Records added, std::map<std::string, std::pair<JSON, JSON>> updated,
                          std::vector<std::string> removed) {
    ++pushID_;
    JSON::Object addedObject(added.begin(), added.end());
    JSON::Object updatedObject;
    for (auto& [id, pair] : updated) updatedObject[id] = JSON::Array{pair.first, pair.second};
    JSON::Object removedObject;
    for (const auto& id : removed) removedObject[id] = JSON::Object{};
    JSON diff = JSON::Object{{"added", std::move(addedObject)},
                             {"updated", std::move(updatedObject)},
                             {"removed", std::move(removedObject)}};
    sendLater(JSON::Object{{"t", "push"}, {"id", static_cast<double>(pushID_)}, {"diff", std::move(diff)}});
}

}  // namespace chambers
