// Presence records and shared notes among the room's records: the derived views, this client's
// announcement, pruning the records of people gone, and the note operations.

#include "Room/RoomConnection.h"

#include "Room/RoomDerived.h"

#include "Kit/MainThread.h"

#include "Base/Uuid.h"
#include "Runtime/Sleep.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace chambers {

using namespace std::chrono_literals;

namespace {

// Drops the hyphens from a random UUID, keeps the first 20 characters in lower case and puts
// "shape:" in front.
std::string newNoteID() {
    std::string text = vexo::base::Uuid::random().toString();
    std::erase(text, '-');
    text.resize(20);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "shape:" + text;
}

}  // namespace

void RoomConnection::peopleChanged() { derived_->peopleStale = true; }

// Has to be called before the record itself is changed, so that a reader woken by the change finds
// the key waiting. Once a full rebuild is due, single keys need no noting.
void RoomConnection::recordChanged(const std::string& key) {
    if (!derived_->recordsStale) derived_->pending.insert(key);
}

void RoomConnection::recordsReplaced() { derived_->recordsStale = true; }

// Brings the views up to date on demand. It only peeks at the observables, so the public readers
// call get() themselves to be told of changes. Records are read key by key where possible; when
// readPending() returns false, everything is read again.
const RoomConnection::Derived& RoomConnection::derived() const {
    Derived& views = *derived_;
    if (views.peopleStale) views.readPeople(me.peek(), peers.peek());
    if (views.recordsStale || !views.readPending(records.peek())) views.readRecords(records.peek());
    return views;
}

// Clears both touched flags, reads the changes, then raises a revision only for the side they
// touched. A change to presence alone therefore does not wake readers of the notes, and the other
// way round.
void RoomConnection::recordsRead() {
    Derived& views = *derived_;
    views.presenceTouched = views.boardTouched = false;
    if (views.recordsStale || !views.readPending(records.peek())) views.readRecords(records.peek());
    if (views.presenceTouched) presenceRevision_.set(presenceRevision_.peek() + 1);
    if (views.boardTouched) boardRevision_.set(boardRevision_.peek() + 1);
}

const std::vector<Peer>& RoomConnection::everyone() const {
    me.get();
    peers.get();
    return derived().everyone;
}

const std::map<std::string, Presence>& RoomConnection::presence() const {
    presenceRevision_.get();
    return derived().presence;
}

const std::vector<SharedNote>& RoomConnection::notes() const {
    boardRevision_.get();
    return derived().notes;
}

int RoomConnection::otherMarks() const {
    boardRevision_.get();
    return derived().otherMarks;
}

// Writes this client's presence record under an id built from its session, so announcing again
// replaces the record instead of adding another. Without a known self, or when read-only, nothing
// is written.
void RoomConnection::announce() {
    const auto& own = me.peek();
    if (!own || own->readonly) return;
    JSON::Object stamp{{"v", 1}, {"session", own->session}, {"client", client_}};
    if (working_) stamp["working"] = *working_;
    std::string id = std::string(presencePrefix) + compact(own->session);
    JSON record = JSON::Object{
        {"id", id}, {"typeName", "shape"}, {"type", "text"}, {"x", 0}, {"y", 0}, {"rot", 0}, {"z", 0},
        {"props", JSON::Object{{"text", ""}, {"color", "black"}, {"size", "s"}, {"font", "sans"}, {"scale", 1},
                               {"vexo", std::move(stamp)}}}};
    // Copied before the change below, because an update is pushed as the pair of the old and new
    // record; without an old one the record goes out as added.
    std::optional<JSON> previous;
    if (auto found = records.peek().find(id); found != records.peek().end()) previous = found->second;
    recordChanged(id);
    records.mutate([&](Records& all) { all[id] = record; });
    if (previous)
        push({}, {{id, {*previous, record}}}, {});
    else
        push({{id, record}}, {}, {});
}

void RoomConnection::setWorking(std::optional<std::string> title) {
    working_ = std::move(title);
    // When the room is not live the title is only kept; the announcement made on the next "init"
    // carries it.
    if (status.peek() == Status::live()) announce();
}

void RoomConnection::prune() {
    const auto& own = me.peek();
    if (!own) return;
    std::set<std::string> live;
    for (const Peer& peer : everyone()) live.insert(peer.session);
    std::vector<std::string> candidates;
    for (const auto& [session, entry] : presence())
        if (live.contains(session)) candidates.push_back(session);
    // One client does the cleaning: the lowest session that is both present and announced. With b
    // and c present and records for b, c and d, b removes d's record and c returns here. If nobody
    // present has a record, each client goes on.
    std::sort(candidates.begin(), candidates.end());
    if (!candidates.empty() && candidates.front() != own->session) return;
    std::vector<std::string> stale;
    for (const auto& [session, entry] : presence()) {
        if (live.contains(session)) continue;
        std::string id = std::string(presencePrefix) + compact(session);
        // The id is worked out again from the session, so a record stored under a different key is
        // left alone.
        if (records.peek().contains(id)) stale.push_back(id);
    }
    if (stale.empty()) return;
    for (const auto& id : stale) recordChanged(id);
    records.mutate([&](Records& all) {
        for (const auto& id : stale) all.erase(id);
    });
    push({}, {}, stale);
}

std::string RoomConnection::addNote() {
    std::size_t count = notes().size();
    double z = 0;
    bool any = false;
    for (const auto& [key, record] : records.peek()) {
        const JSON* value = record["z"];
        if (value && value->number()) {
            // The first number found is taken as it is, not compared with the starting 0, so
            // negative values work: -5 and -2 put the new note at -1. With no numbers at all it
            // gets 1.
            z = any ? std::max(z, *value->number()) : *value->number();
            any = true;
        }
    }
    std::string id = newNoteID();
    JSON record = JSON::Object{
        {"id", id}, {"typeName", "shape"}, {"type", "note"},
        {"x", static_cast<double>(count % 4) * 230}, {"y", static_cast<double>(count / 4) * 230},
        {"rot", 0}, {"z", any ? z + 1 : 1},
        {"props", JSON::Object{{"text", ""}, {"color", "yellow"}, {"size", "m"}, {"font", "sans"}, {"scale", 1}}}};
    recordChanged(id);
    records.mutate([&](Records& all) { all[id] = record; });
    push({{id, record}}, {}, {});
    return id;
}

// Holds the connection only weakly while it sleeps, so a waiting edit does not keep a closed room
// alive. The record is looked up after the wait, so the text sent is the latest one; if the note
// has gone by then, nothing is sent.
vexo::rt::Task<void> RoomConnection::sendingText(std::weak_ptr<RoomConnection> weak, std::string id, JSON old) {
    co_await vexo::rt::sleep(vexo::MainThread::loop(), 250ms);
    auto self = weak.lock();
    if (!self) co_return;
    auto found = self->records.peek().find(id);
    if (found == self->records.peek().end()) co_return;
    self->pendingText_.erase(id);
    self->push({}, {{id, {old, found->second}}}, {});
}

void RoomConnection::setText(const std::string& text, const std::string& id) {
    auto found = records.peek().find(id);
    if (found == records.peek().end() || !found->second["props"]) return;
    JSON old = found->second;
    JSON fresh = old.setting("props", (*old["props"]).setting("text", text));
    recordChanged(id);
    records.mutate([&](Records& all) { all[id] = fresh; });
    // Each edit changes the local record at once but cancels the send still waiting for the same
    // note. Edits at 0, 100 and 200 ms thus lead to one push at about 450 ms. Handles are kept per
    // id, so typing in one note does not hold back another.
    startTask(sendingText(weak_from_this(), id, std::move(old)), pendingText_[id].replace());
}

void RoomConnection::setColor(const std::string& color, const std::string& id) {
    auto found = records.peek().find(id);
    if (found == records.peek().end() || !found->second["props"]) return;
    JSON old = found->second;
    JSON fresh = old.setting("props", (*old["props"]).setting("color", color));
    recordChanged(id);
    records.mutate([&](Records& all) { all[id] = fresh; });
    // Unlike text, a colour is pushed at once, with no wait to gather further changes.
    push({}, {{id, {std::move(old), std::move(fresh)}}}, {});
}

void RoomConnection::remove(const std::string& id) {
    if (records.peek().contains(id)) {
        recordChanged(id);
        records.mutate([&](Records& all) { all.erase(id); });
    }
    // The removal is pushed even when the record is not held here.
    push({}, {}, {id});
}

// Sends the note's position in notes(), not its id, in the form noteIndex() reads back: the third
// note goes out as y 2. With no id, or one not among the notes, the mark keeps its default value.
void RoomConnection::setEditing(const std::optional<std::string>& id) {
    JSON mark;
    if (id) {
        const auto& all = notes();
        for (std::size_t index = 0; index < all.size(); ++index)
            if (all[index].id == *id) {
                mark = JSON::Object{{"x", editingX}, {"y", static_cast<double>(index)}};
                break;
            }
    }
    sendLater(JSON::Object{{"t", "cursor"}, {"at", std::move(mark)}});
}

}  // namespace chambers
