// The fake's rooms: the directory requests, tickets, and the room server's logic on its thread.

#include "Testing/FakeRooms.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace vexo::testing {

namespace {

// Falls back to the text "null" when the value cannot be written, so callers always have a string
// to send or return.
std::string roomJson(const base::Json& json) { return base::writeJson(json).value_or("null"); }

// Names a room by project and canvas number: project "ada/notes" with number 3 gives
// "ada/notes#3". Tickets, guests and records() all build the key here, so they meet in the same
// room.
std::string roomKey(const std::string& project, std::int64_t number) { return project + "#" + std::to_string(number); }

// Someone present in a room. `peer` is the JSON others see in "init" and "join"; `session` repeats
// its id so that "leave" and "cursor" messages need not dig it out.
struct Member {
    std::string room;
    base::Json peer;
    std::string session;
};

// Requests of one kind held until released: `held` counts those that came to wait.
struct Hold {
    bool holding = false;
    // Only ever goes up: releasing does not lower it, and a request that passes while nothing is
    // held is not counted.
    int held = 0;
    std::condition_variable released;

    // Waits, when holding, until released (the caller holds the lock).
    void pass(std::unique_lock<std::mutex>& lock) {
        // The wait gives up the lock, so other requests and the test's own calls go on meanwhile.
        // Whatever the caller looked up before this call may be out of date after it.
        if (!holding) return;
        ++held;
        released.wait(lock, [this] { return !holding; });
    }
};

}  // namespace

// Everything the fake knows, shared between the threads that call FakeRooms and the socket
// server's thread. `mutex` guards the fields, and both holds wait on it. A null `server` means the
// fake is being destroyed.
struct FakeRooms::State {
    mutable std::mutex mutex;
    std::unique_ptr<SocketServer> server;
    std::optional<std::string> roomAddress;
    std::map<std::string, int> lookupStatus;
    std::map<std::string, std::vector<Canvas>> projects;
    std::map<std::string, Ticket> tickets;
    std::map<int, Member> members;  // by connection, once its ticket was taken
    // Outlives the members: a room's records stay when the last one leaves, so whoever comes next
    // gets them in "init".
    std::map<std::string, std::map<std::string, base::Json>> rooms;  // records by room
    // Present means that the connection's next push is refused; the inner optional is the reason
    // to send, if there is one.
    std::map<int, std::optional<std::string>> rejections;
    std::map<std::string, std::string> avatars;  // by login
    Hold ticketHold;
    Hold listingHold;
    // One sequence for tickets, members and guests, raised before each use. It starts at 1 and no
    // number is used twice, whichever kind takes it.
    int counter = 0;

    void attach();
    void received(int connection, const SocketServer::Message& message);
    void ended(int connection);
    // Sends to every other member of the room with a socket (the caller holds the mutex); guests
    // are kept under negative numbers.
    void relay(int from, const std::string& room, const std::string& text) {
        for (const auto& [connection, member] : members)
            if (connection != from && connection >= 0 && member.room == room) server->sendText(connection, text);
    }
};

// The handlers keep a plain pointer to this state, so the server has to be gone before the state
// is. Each new server needs this call before its messages reach the rooms.
void FakeRooms::State::attach() {
    SocketServer::Handler handler;
    handler.received = [this](int connection, const SocketServer::Message& message) { received(connection, message); };
    handler.ended = [this](int connection) { ended(connection); };
    server->setHandler(std::move(handler));
}

// Handles one message in two stages: a connection that is not yet a member can only hand in a
// ticket, and a member can push changes or move its cursor. Messages of other kinds from a member
// are ignored.
void FakeRooms::State::received(int connection, const SocketServer::Message& message) {
    // Parsed before the mutex is taken. Text that is not JSON becomes null and so has no kind: it
    // closes a newcomer's connection as a bad ticket and does nothing when a member sends it.
    base::Json value;
    try {
        value = base::parseJson(message.data);
    } catch (const std::exception&) {
        value = nullptr;
    }
    auto kind = value.stringAt("t");
    std::lock_guard lock(mutex);
    // The fake is going: its server was taken away and is being stopped.
    if (!server) return;
    auto member = members.find(connection);
    if (member == members.end()) {
        auto ticket = kind == "ticket" ? value.stringAt("ticket") : std::nullopt;
        auto issued = ticket ? tickets.find(*ticket) : tickets.end();
        if (issued == tickets.end()) {
            server->close(connection, 4001, "bad ticket");
            return;
        }
        // Copied before the erase, which destroys the stored ticket. A ticket works once: a second
        // connection that brings it is closed with 4001.
        Ticket taken = issued->second;
        tickets.erase(issued);
        ++counter;
        // For example, if the first ticket took counter 1, its holder joins with counter 2: on
        // connection 7 that is session "s2-0a1b-7", "actor-2" and colour index 2 % 4 = 2,
        // "#0090FF".
        std::string session = "s" + std::to_string(counter) + "-0a1b-" + std::to_string(connection);
        static const char* colors[] = {"#E5484D", "#30A46C", "#0090FF", "#F76B15"};
        base::Json peer = base::JsonObject{{"session", session},
                                           {"actor", "actor-" + std::to_string(counter)},
                                           {"login", taken.login},
                                           {"color", colors[counter % 4]},
                                           {"readonly", taken.mode == "view"}};
        // The key is left out altogether for a login without an avatar. It is read at this moment,
        // so setAvatar has to come before the member joins.
        if (auto avatar = avatars.find(taken.login); avatar != avatars.end())
            peer.asObject()->push_back({"avatar", avatar->second});
        std::string room = roomKey(taken.project, taken.number);
        // Collected before the newcomer is added to `members`, so "peers" does not list the
        // newcomer itself, which gets its own entry as "self". Guests are included.
        base::JsonArray others;
        for (const auto& [id, other] : members)
            if (other.room == room) others.push_back(other.peer);
        base::JsonObject records;
        // The [] makes an empty room for the first to arrive. The snapshot and the entry in
        // `members` are made under one lock, so no push falls between them: a change is either in
        // "init" or relayed afterwards.
        for (const auto& [id, record] : rooms[room]) records.push_back({id, record});
        members[connection] = {room, peer, session};
        server->sendText(connection, roomJson(base::JsonObject{
                                         {"t", "init"}, {"self", peer}, {"peers", std::move(others)}, {"records", std::move(records)}}));
        relay(connection, room, roomJson(base::JsonObject{{"t", "join"}, {"peer", peer}}));
        return;
    }
    const Member& from = member->second;
    if (kind == "push") {
        // A refused push is neither stored nor relayed. The entry is erased here, so the push
        // after it is handled normally.
        if (auto reject = rejections.find(connection); reject != rejections.end()) {
            base::JsonObject answer{{"t", "reject"}};
            if (reject->second) answer.push_back({"reason", *reject->second});
            rejections.erase(reject);
            server->sendText(connection, roomJson(answer));
            return;
        }
        const base::Json* diff = value.find("diff");
        if (!diff) return;
        // Applied in the order added, updated, removed, so an id that is in both "added" and
        // "removed" ends up gone. The stored records are what later newcomers and records() see.
        auto& records = rooms[from.room];
        if (const base::Json* added = diff->find("added"); added && added->asObject())
            for (const auto& [id, record] : *added->asObject()) records[id] = record;
        // An update is a pair of the record before and after, and the second is stored: "a": [old,
        // new] leaves records["a"] = new. Entries of another shape are skipped.
        if (const base::Json* updated = diff->find("updated"); updated && updated->asObject())
            for (const auto& [id, pair] : *updated->asObject())
                if (pair.asArray() && pair.asArray()->size() == 2) records[id] = (*pair.asArray())[1];
        // Only the keys count; the values are not looked at.
        if (const base::Json* removed = diff->find("removed"); removed && removed->asObject())
            for (const auto& [id, ignored] : *removed->asObject()) records.erase(id);
        // The others get the diff just as it came, including entries the store skipped. The sender
        // gets no answer to an accepted push.
        relay(connection, from.room, roomJson(base::JsonObject{{"t", "diff"}, {"diff", *diff}}));
    } else if (kind == "cursor") {
        // A cursor is passed on but not stored, so a newcomer learns of it only when it next
        // moves. Without "at", a default Json value is sent in its place.
        const base::Json* at = value.find("at");
        relay(connection, from.room,
              roomJson(base::JsonObject{{"t", "cursor"}, {"session", from.session}, {"at", at ? *at : base::Json()}}));
    }
}

// A connection that closes before its ticket was taken has no member entry, so nobody is told of
// it.
void FakeRooms::State::ended(int connection) {
    std::lock_guard lock(mutex);
    if (!server) return;
    auto member = members.find(connection);
    if (member == members.end()) return;
    // Copied because the erase destroys the entry, while its room and session are still needed for
    // the "leave" message.
    Member gone = member->second;
    members.erase(member);
    relay(connection, gone.room, roomJson(base::JsonObject{{"t", "leave"}, {"session", gone.session}}));
}

FakeRooms::FakeRooms() : state_(std::make_shared<State>()) {
    state_->server = std::make_unique<SocketServer>();
    state_->attach();
}

FakeRooms::~FakeRooms() {
    // The server's thread stops before the state it calls into goes.
    std::unique_ptr<SocketServer> server;
    {
        // The server is taken out under the lock but destroyed after it, at the end of the
        // function: its handlers lock the same mutex, so stopping it with the lock held could
        // deadlock. Handlers that run meanwhile find `server` null and return.
        std::lock_guard lock(state_->mutex);
        server = std::move(state_->server);
    }
}

// Swaps in a server with TLS and keeps projects, tickets and records. The old server is destroyed
// when the function returns, outside the lock, so a reference got from server() earlier must not
// be used afterwards.
void FakeRooms::serveSecurely(PemPair certificate) {
    auto secure = std::make_unique<SocketServer>(SocketServer::Options{.tls = std::move(certificate)});
    std::unique_ptr<SocketServer> old;
    {
        std::lock_guard lock(state_->mutex);
        old = std::exchange(state_->server, std::move(secure));
    }
    state_->attach();
}

void FakeRooms::overrideRoomAddress(std::optional<std::string> url) {
    std::lock_guard lock(state_->mutex);
    state_->roomAddress = std::move(url);
}

// The status wins over whether the project exists, and applies only to the lookup of the project
// itself, not to its canvases or rooms.
void FakeRooms::setLookupStatus(const std::string& project, int status) {
    std::lock_guard lock(state_->mutex);
    state_->lookupStatus[project] = status;
}

void FakeRooms::makeProject(const std::string& project) {
    std::lock_guard lock(state_->mutex);
    // The [] adds an empty list only when the project is missing; existing canvases are kept.
    state_->projects[project];
}

bool FakeRooms::hasProject(const std::string& project) const {
    std::lock_guard lock(state_->mutex);
    return state_->projects.contains(project);
}

std::int64_t FakeRooms::addCanvas(const std::string& project, const std::string& title,
                                  std::optional<std::string> state) {
    std::lock_guard lock(state_->mutex);
    auto& canvases = state_->projects[project];
    // Numbers count from 1 in each project. Canvases are never removed, so size + 1 is always
    // free. Unlike the POST request, this makes a missing project instead of refusing it.
    std::int64_t number = static_cast<std::int64_t>(canvases.size()) + 1;
    canvases.push_back({number, title, std::move(state)});
    return number;
}

std::vector<FakeRooms::Canvas> FakeRooms::canvases(const std::string& project) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->projects.find(project);
    return found == state_->projects.end() ? std::vector<Canvas>{} : found->second;
}

void FakeRooms::holdTickets() {
    std::lock_guard lock(state_->mutex);
    state_->ticketHold.holding = true;
}

int FakeRooms::heldTickets() const {
    std::lock_guard lock(state_->mutex);
    return state_->ticketHold.held;
}

void FakeRooms::releaseTickets() {
    {
        // The flag changes under the mutex, so a request that is just about to wait cannot miss
        // it; the waiters are woken after the lock is dropped, since each needs it to go on.
        std::lock_guard lock(state_->mutex);
        state_->ticketHold.holding = false;
    }
    state_->ticketHold.released.notify_all();
}

void FakeRooms::holdListings() {
    std::lock_guard lock(state_->mutex);
    state_->listingHold.holding = true;
}

int FakeRooms::heldListings() const {
    std::lock_guard lock(state_->mutex);
    return state_->listingHold.held;
}

void FakeRooms::releaseListings() {
    {
        std::lock_guard lock(state_->mutex);
        state_->listingHold.holding = false;
    }
    state_->listingHold.released.notify_all();
}

// Puts someone in a room without a ticket or a socket: a member entry, one "vexo:" record and one
// record for each note. Members already there see it as an ordinary join followed by a diff; later
// ones find it in "init".
void FakeRooms::addGuest(const std::string& project, std::int64_t number, const std::string& login,
                         const std::string& client, const std::string& working, const std::vector<GuestNote>& notes) {
    std::lock_guard lock(state_->mutex);
    int guest = ++state_->counter;
    std::string session = "g" + std::to_string(guest) + "-guest";
    std::string compact = "g" + std::to_string(guest) + "guest";
    base::Json peer = base::JsonObject{{"session", session}, {"actor", "actor-" + std::to_string(guest)}, {"login", login},
                                       {"color", "#30A46C"}, {"readonly", false}};
    std::string room = roomKey(project, number);
    // Negative, so that it cannot meet a real connection's number and relay() sends it nothing.
    // The counter is at least 1 here, so the key is never 0. No socket can close for it, so the
    // guest stays in the room.
    state_->members[-guest] = {room, peer, session};
    base::JsonObject added;
    added.push_back({"vexo:" + compact,
                     base::JsonObject{{"id", "vexo:" + compact}, {"typeName", "shape"}, {"type", "text"}, {"x", 0}, {"y", 0}, {"z", 0},
                                      {"props", base::JsonObject{{"vexo", base::JsonObject{{"v", 1}, {"session", session},
                                                                                            {"client", client},
                                                                                            {"working", working}}}}}}});
    for (std::size_t index = 0; index < notes.size(); ++index) {
        std::string id = "shape:guest" + std::to_string(guest) + "n" + std::to_string(index);
        // Notes stand in a row, 230 apart, with z one above the index, over the "vexo:" record at
        // z 0: the third note (index 2) gets x 460 and z 3.
        added.push_back({id, base::JsonObject{{"id", id}, {"typeName", "shape"}, {"type", "note"},
                                              {"x", static_cast<double>(index) * 230}, {"y", 0},
                                              {"z", static_cast<double>(index) + 1},
                                              {"props", base::JsonObject{{"text", notes[index].text},
                                                                         {"color", notes[index].color}}}}});
    }
    auto& records = state_->rooms[room];
    // Stored before `added` is moved into the diff below. The join goes out first, so members know
    // the peer before its records arrive.
    for (const auto& [id, record] : added) records[id] = record;
    state_->relay(-guest, room, roomJson(base::JsonObject{{"t", "join"}, {"peer", peer}}));
    state_->relay(-guest, room,
                  roomJson(base::JsonObject{{"t", "diff"}, {"diff", base::JsonObject{{"added", std::move(added)}}}}));
}

void FakeRooms::setAvatar(const std::string& login, const std::string& address) {
    std::lock_guard lock(state_->mutex);
    state_->avatars[login] = address;
}

// Waits for the next push of this connection, however late it comes. A second call before then
// replaces the reason instead of refusing two pushes.
void FakeRooms::rejectNextPush(int connection, std::optional<std::string> reason) {
    std::lock_guard lock(state_->mutex);
    state_->rejections[connection] = std::move(reason);
}

// Returns copies as JSON text, in order of id because the map is sorted. A room nobody has entered
// gives an empty list and is not created by asking.
std::vector<std::pair<std::string, std::string>> FakeRooms::records(const std::string& project,
                                                                    std::int64_t number) const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::pair<std::string, std::string>> out;
    auto found = state_->rooms.find(roomKey(project, number));
    if (found != state_->rooms.end())
        for (const auto& [id, record] : found->second) out.emplace_back(id, roomJson(record));
    return out;
}

// The lock covers only the lookup; the reference is used without it and lasts until
// serveSecurely() or the destructor replaces or takes the server.
SocketServer& FakeRooms::server() {
    std::lock_guard lock(state_->mutex);
    return *state_->server;
}

// Answers a request split into path segments, or returns nothing when it is not one for the rooms,
// which leaves it to the caller. The lock is a unique_lock because the holds must be able to
// release it while they wait.
std::optional<FakeRooms::Answer> FakeRooms::answer(const std::string& method, const std::vector<std::string>& segments,
                                                   const std::string& query, const std::string& body,
                                                   const std::string& login) {
    std::unique_lock lock(state_->mutex);
    auto refused = [](int status, const std::string& message) {
        return Answer{status, roomJson(base::JsonObject{{"error", message}})};
    };
    if (method == "POST" && segments.size() == 1 && segments[0] == "projects") {
        base::Json request;
        try {
            request = base::parseJson(body);
        } catch (const std::exception&) {
            return refused(400, "not JSON");
        }
        auto owner = request.stringAt("owner");
        auto name = request.stringAt("name");
        // A missing visibility compares unequal to "private" too, so it is refused like a wrong
        // one.
        if (!owner || !name || request.stringAt("visibility") != "private") return refused(422, "owner, name, visibility");
        std::string project = *owner + "/" + *name;
        if (state_->projects.contains(project)) return refused(422, "name already exists");
        state_->projects[project];
        return Answer{201, roomJson(base::JsonObject{{"fullName", project}})};
    }
    if (segments.size() < 3 || segments[0] != "repos") return std::nullopt;
    std::string project = segments[1] + "/" + segments[2];
    if (method == "GET" && segments.size() == 3) {
        if (auto status = state_->lookupStatus.find(project); status != state_->lookupStatus.end())
            return Answer{status->second, "{}"};
        if (!state_->projects.contains(project)) return std::nullopt;  // the fake's other repositories decide
        return Answer{200, roomJson(base::JsonObject{{"fullName", project}})};
    }
    auto rooms = state_->projects.find(project);
    // The query must match to the letter; a listing with other parameters falls through to the end
    // and gets no answer from here.
    if (method == "GET" && segments.size() == 4 && segments[3] == "documents" && query == "kind=canvas&limit=100") {
        state_->listingHold.pass(lock);
        // Looked up again because the project may have been made while the request was held. The
        // answer shows the canvases as they are on release, not on arrival.
        rooms = state_->projects.find(project);
        if (rooms == state_->projects.end()) return refused(404, "Not found");
        base::JsonArray items;
        for (const auto& canvas : rooms->second) {
            if (items.size() == 100) break;
            base::JsonObject item{{"number", canvas.number}, {"title", canvas.title}};
            // A canvas without a state has no "state" key at all, rather than a null.
            if (canvas.state) item.push_back({"state", *canvas.state});
            items.push_back(std::move(item));
        }
        return Answer{200, roomJson(base::JsonObject{{"items", std::move(items)}})};
    }
    if (method == "POST" && segments.size() == 4 && segments[3] == "canvases") {
        if (rooms == state_->projects.end()) return refused(404, "Not found");
        auto title = base::parseJson(body).stringAt("title");
        if (!title) return refused(422, "title");
        std::int64_t number = static_cast<std::int64_t>(rooms->second.size()) + 1;
        rooms->second.push_back({number, *title, std::nullopt});
        return Answer{201, roomJson(base::JsonObject{{"number", number}, {"title", *title}})};
    }
    // The path is repos/OWNER/NAME/documents/NUMBER/room. A missing project is refused at once,
    // without being held or counted.
    if (method == "POST" && segments.size() == 6 && segments[3] == "documents" && segments[5] == "room") {
        if (rooms == state_->projects.end()) return refused(404, "Not found");
        state_->ticketHold.pass(lock);
        std::int64_t number = std::stoll(segments[4]);
        // The counter makes each ticket distinct, even for the same login: "rt_1_ada", then
        // "rt_2_ada". It is stored before the answer leaves, so the client can use it straight
        // away.
        std::string ticket = "rt_" + std::to_string(++state_->counter) + "_" + login;
        state_->tickets[ticket] = {project, number, login, "edit"};
        // An address set with overrideRoomAddress() replaces only the URL the client is told; the
        // ticket stays valid on the fake's own server.
        std::string url = state_->roomAddress.value_or(state_->server->url("/rooms/" + std::to_string(number)));
        return Answer{200, roomJson(base::JsonObject{{"ticket", ticket}, {"url", url}, {"mode", "edit"}})};
    }
    return std::nullopt;
}

}  // namespace vexo::testing
