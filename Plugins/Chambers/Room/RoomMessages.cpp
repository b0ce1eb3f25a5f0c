// What each message from the room does to the connection's state.

#include "Room/RoomConnection.h"

#include <cmath>
#include <limits>

namespace chambers {

namespace {

// Gives nothing both for a missing member and for one that is not an object, so callers need only
// one test.
const JSON::Object* objectAt(const JSON& value, std::string_view key) {
    const JSON* member = value[key];
    return member ? member->object() : nullptr;
}

const std::string* textAt(const JSON& value, std::string_view key) {
    const JSON* member = value[key];
    return member ? member->string() : nullptr;
}

std::optional<Peer> peerAt(const JSON& value, std::string_view key) {
    const JSON* member = value[key];
    return member ? Peer::read(*member) : std::nullopt;
}

// The note index a cursor's "y" names; nothing when it names none.
std::optional<std::size_t> noteIndex(const JSON* at, std::size_t count) {
    // Only an object whose "x" equals editingX exactly counts as an editing mark; any other
    // position is an ordinary cursor and names no note.
    if (!at || !at->object()) return std::nullopt;
    const JSON* x = (*at)["x"];
    const JSON* y = (*at)["y"];
    if (!x || !x->number() || *x->number() != RoomConnection::editingX || !y || !y->number()) return std::nullopt;
    // The fraction is cut off before the range test: with three notes, 2.9 names index 2, while 3
    // and -1 name none. The finite test must come before the cast, which is undefined for values
    // that size_t cannot hold.
    double index = std::trunc(*y->number());
    if (!std::isfinite(index) || index < 0 || index >= static_cast<double>(count)) return std::nullopt;
    return static_cast<std::size_t>(index);
}

}  // namespace

void RoomConnection::handle(const JSON& message) {
    const std::string* kind = textAt(message, "t");
    if (!kind) return;

    if (*kind == "init") {
        attempt_ = 0;
        // The stale flag goes up before the value is set, so that whoever reads the people in
        // answer to the change gets a rebuilt view and not the old one.
        peopleChanged();
        me.set(peerAt(message, "self"));
        std::vector<Peer> all;
        if (const JSON* list = message["peers"]; list && list->array()) {
            for (const JSON& element : *list->array()) {
                auto peer = Peer::read(element);
                if (!peer) {
                    // One unreadable peer empties the whole list instead of leaving a partial one.
                    all.clear();
                    break;
                }
                all.push_back(std::move(*peer));
            }
        }
        // Marked a second time because a reader woken by the change of `me` may already have
        // rebuilt the view from the old peers.
        peopleChanged();
        peers.set(std::move(all));
        // A message without a "records" object leaves this empty, and the kept records are still
        // replaced by it.
        Records fresh;
        if (const auto* given = objectAt(message, "records")) fresh.insert(given->begin(), given->end());
        recordsReplaced();
        records.mutate([&](Records& kept) { kept = std::move(fresh); });
        editing.set({});
        status.set(Status::live());
        // Announcing comes before pruning: prune() picks the session that cleans up from those
        // with a presence record, and this client's own record has to be among them.
        announce();
        prune();
    } else if (*kind == "diff") {
        const JSON* diff = message["diff"];
        if (!diff) return;
        if (const auto* added = objectAt(*diff, "added"))
            for (const auto& [id, record] : *added) {
                recordChanged(id);
                records.mutate([&](Records& all) { all[id] = record; });
            }
        if (const auto* updated = objectAt(*diff, "updated"))
            for (const auto& [id, pair] : *updated)
                if (const auto* both = pair.array(); both && both->size() == 2) {
                    // An updated entry is a pair of the record before and after; only the second
                    // is kept, and an entry of another shape is skipped.
                    recordChanged(id);
                    records.mutate([&](Records& all) { all[id] = (*both)[1]; });
                }
        if (const auto* removed = objectAt(*diff, "removed"))
            for (const auto& [id, ignored] : *removed)
                if (records.peek().contains(id)) {
                    recordChanged(id);
                    records.mutate([&](Records& all) { all.erase(id); });
                }
    } else if (*kind == "join") {
        auto peer = peerAt(message, "peer");
        if (!peer) return;
        peopleChanged();
        peers.update([&](std::vector<Peer>& all) {
            // A session that joins again replaces its earlier entry and moves to the end, so it is
            // never listed twice.
            std::erase_if(all, [&](const Peer& p) { return p.session == peer->session; });
            all.push_back(*peer);
        });
    } else if (*kind == "leave") {
        const std::string* session = textAt(message, "session");
        if (!session) return;
        peopleChanged();
        peers.update([&](std::vector<Peer>& all) {
            std::erase_if(all, [&](const Peer& p) { return p.session == *session; });
        });
        editing.update([&](std::map<std::string, std::string>& marks) { marks.erase(*session); });
        // Runs after the peers are updated, because a presence record counts as stale only once
        // its session is no longer among everyone().
        prune();
    } else if (*kind == "cursor") {
        const std::string* session = textAt(message, "session");
        if (!session || !presence().contains(*session)) return;
        // The index is turned into a note's id on arrival, so the mark stays with that note even
        // if the order changes later. A position that names no note clears the session's mark.
        const auto& all = notes();
        auto index = noteIndex(message["at"], all.size());
        editing.update([&](std::map<std::string, std::string>& marks) {
            if (index)
                marks[*session] = all[*index].id;
            else
                marks.erase(*session);
        });
    } else if (*kind == "reject") {
        const std::string* reason = textAt(message, "reason");
        show("The room refused a change: " + (reason ? *reason : std::string("unknown")));
    } else if (*kind == "access") {
        const JSON* readonly = message["readonly"];
        if (readonly && readonly->boolean() == std::optional<bool>(true)) show("You can only watch this room now");
    }
}

}  // namespace chambers
