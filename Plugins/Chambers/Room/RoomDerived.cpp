// The derived views of a room's people and records, kept up to date record by record.

#include "Room/RoomDerived.h"

#include <algorithm>

namespace chambers {

namespace {

double zOf(const JSON& record) {
    const JSON* z = record["z"];
    return z && z->number() ? *z->number() : 0;
}

const JSON* vexoOf(const JSON& record) {
    const JSON* props = record["props"];
    const JSON* vexo = props ? (*props)["vexo"] : nullptr;
    return vexo && vexo->object() ? vexo : nullptr;
}

// A presence record's session and entry.
std::optional<std::pair<std::string, Presence>> presenceOf(std::string_view key, const JSON& record) {
    if (!key.starts_with(RoomConnection::presencePrefix)) return std::nullopt;
    const JSON* vexo = vexoOf(record);
    const JSON* session = vexo ? (*vexo)["session"] : nullptr;
    // The session is read from the record's body, not its key, so two records can announce the
    // same one; `sessions` counts them for that case.
    if (!session || !session->string()) return std::nullopt;
    const JSON* client = (*vexo)["client"];
    const JSON* working = (*vexo)["working"];
    Presence entry{client && client->string() ? *client->string() : "VEXO", std::nullopt};
    if (working && working->string()) entry.working = *working->string();
    return std::pair{*session->string(), std::move(entry)};
}

// Only type and id are required; missing text reads as empty and a missing color as yellow. The id
// is the record's own, not its key in the map, which is why Place keeps the key too.
std::optional<SharedNote> noteOf(const JSON& record) {
    const JSON* type = record["type"];
    const JSON* id = record["id"];
    if (!type || !type->string() || *type->string() != "note" || !id || !id->string()) return std::nullopt;
    const JSON* props = record["props"];
    const JSON* text = props ? (*props)["text"] : nullptr;
    const JSON* color = props ? (*props)["color"] : nullptr;
    return SharedNote{*id->string(), text && text->string() ? *text->string() : "",
                      color && color->string() ? *color->string() : "yellow", record};
}

// A record without a readable type or id counts as a mark.
bool isOtherMark(const JSON& record) {
    const JSON* type = record["type"];
    if (type && type->string() && *type->string() == "note") return false;
    const JSON* id = record["id"];
    return !(id && id->string() && id->string()->starts_with(RoomConnection::presencePrefix));
}

// The record key comes last and is unique, so two different records never tie. readRecords sorts
// with this and add searches with it, so both place a note at the same spot.
bool before(double za, const std::string& ida, const std::string& keya, double zb, const std::string& idb,
            const std::string& keyb) {
    if (za != zb) return za < zb;
    if (ida != idb) return ida < idb;
    return keya < keyb;
}

}  // namespace

void RoomConnection::Derived::readPeople(const std::optional<Peer>& me, const std::vector<Peer>& peers) {
    everyone.clear();
    if (me) everyone.push_back(*me);
    everyone.insert(everyone.end(), peers.begin(), peers.end());
    peopleStale = false;
}

// Rebuilds from scratch, so it does not matter what state a failed readPending left behind. It
// compares nothing with the old views and therefore marks both presence and the board as touched.
void RoomConnection::Derived::readRecords(const Records& records) {
    presence.clear();
    notes.clear();
    places.clear();
    parts.clear();
    sessions.clear();
    otherMarks = 0;
    std::vector<std::pair<Place, SharedNote>> sorted;
    for (const auto& [key, record] : records) {
        Part part;
        if (auto entry = presenceOf(key, record)) {
            part.session = entry->first;
            ++sessions[entry->first];
            // The map runs in key order, so when two records announce a session, the later key
            // overwrites the earlier entry.
            presence[entry->first] = std::move(entry->second);
        }
        if (auto note = noteOf(record)) {
            part.note = true;
            sorted.push_back({Place{zOf(record), key}, std::move(*note)});
        }
        part.otherMark = isOtherMark(record);
        otherMarks += part.otherMark;
        parts.emplace(key, std::move(part));
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return before(a.first.z, a.second.id, a.first.key, b.first.z, b.second.id, b.first.key);
    });
    for (auto& [place, note] : sorted) {
        places.push_back(std::move(place));
        notes.push_back(std::move(note));
    }
    recordsStale = false;
    pending.clear();
    presenceTouched = boardTouched = true;
}

// Each changed key is dropped and, if its record still exists, added again: a new record passes
// drop untouched, a deleted one skips add. On false the views are partly changed and `pending` is
// kept, so they hold good only after readRecords.
bool RoomConnection::Derived::readPending(const Records& records) {
    for (const std::string& key : pending) {
        if (!drop(key)) return false;
        if (auto found = records.find(key); found != records.end() && !add(key, found->second)) return false;
    }
    pending.clear();
    return true;
}

bool RoomConnection::Derived::drop(const std::string& key) {
    auto found = parts.find(key);
    if (found == parts.end()) return true;
    const Part& part = found->second;
    presenceTouched = presenceTouched || part.session.has_value();
    boardTouched = boardTouched || part.note || part.otherMark;
    if (part.session) {
        auto count = sessions.find(*part.session);
        // With two announcers, the entry left standing depends on the other record, which is not
        // at hand here, so the full read decides.
        if (count == sessions.end() || count->second > 1) return false;
        sessions.erase(count);
        presence.erase(*part.session);
    }
    if (part.note) {
        auto at = std::find_if(places.begin(), places.end(), [&](const Place& place) { return place.key == key; });
        if (at == places.end()) return false;
        // `at` gives the index for both vectors, so the note goes first, before erasing from
        // `places` invalidates it.
        notes.erase(notes.begin() + (at - places.begin()));
        places.erase(at);
    }
    otherMarks -= part.otherMark;
    parts.erase(found);
    return true;
}

// Expects that drop has already forgotten the key, since emplace at the end keeps an existing
// part.
bool RoomConnection::Derived::add(const std::string& key, const JSON& record) {
    Part part;
    if (auto entry = presenceOf(key, record)) {
        if (presence.contains(entry->first)) return false;
        part.session = entry->first;
        sessions[entry->first] = 1;
        presence.emplace(std::move(entry->first), std::move(entry->second));
    }
    if (auto note = noteOf(record)) {
        part.note = true;
        double z = zOf(record);
        std::size_t low = 0, high = notes.size();
        // With (z, id) at (1, a), (3, b), (3, c) and a new (3, bb): middle 1 sorts before it, so
        // low is 2; middle 2 does not, so high is 2, and the note goes in at 2.
        while (low < high) {
            std::size_t middle = (low + high) / 2;
            if (before(places[middle].z, notes[middle].id, places[middle].key, z, note->id, key))
                low = middle + 1;
            else
                high = middle;
        }
        std::size_t at = low;
        notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(at), std::move(*note));
        places.insert(places.begin() + static_cast<std::ptrdiff_t>(at), Place{z, key});
    }
    part.otherMark = isOtherMark(record);
    otherMarks += part.otherMark;
    presenceTouched = presenceTouched || part.session.has_value();
    boardTouched = boardTouched || part.note || part.otherMark;
    parts.emplace(key, std::move(part));
    return true;
}

}  // namespace chambers
