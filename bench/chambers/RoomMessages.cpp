// The records and messages of a busy room, written as the room server writes them.

#include "RoomMessages.h"

#include "JSON.h"
#include "Room/RoomConnection.h"

#include <cstdio>

namespace chambers::bench {

namespace {

JSON peer(int i) {
    return JSON::Object{{"session", session(i)}, {"actor", "actor-" + std::to_string(i)},
                        {"login", "person" + std::to_string(i)}, {"color", "#4a90d9"}, {"readonly", false}};
}

std::string presenceID(int person) { return "vexo:" + RoomConnection::compact(session(person)); }

// The version has to stay the last word of the working title, because streamedVersion reads it
// from there.
JSON presenceRecord(int person, int version) {
    JSON::Object stamp{{"v", 1}, {"session", session(person)}, {"client", "VEXO on Host " + std::to_string(person)},
                       {"working", "Task " + std::to_string(person) + " revision " + std::to_string(version)}};
    return JSON::Object{{"id", presenceID(person)}, {"typeName", "shape"}, {"type", "text"}, {"x", 0}, {"y", 0},
                        {"rot", 0}, {"z", 0},
                        {"props", JSON::Object{{"text", ""}, {"color", "black"}, {"size", "s"}, {"font", "sans"},
                                               {"scale", 1}, {"vexo", JSON(std::move(stamp))}}}};
}

std::string noteID(int note) {
    char id[32];
    // The prefix and 20 digits make 26 characters, which fit the buffer with their terminator.
    std::snprintf(id, sizeof id, "shape:%020d", note);
    return id;
}

// Lays the notes out in rows of four, 230 apart: note 7 lands at x 690, y 230. Only the text
// depends on the version.
JSON noteRecord(int note, int version) {
    return JSON::Object{{"id", noteID(note)}, {"typeName", "shape"}, {"type", "note"}, {"x", (note % 4) * 230},
                        {"y", (note / 4) * 230}, {"rot", 0}, {"z", note},
                        {"props", JSON::Object{{"text", "Note " + std::to_string(note) + " take " + std::to_string(version)},
                                               {"color", "yellow"}, {"size", "m"}}}};
}

JSON otherRecord(int shape) {
    char id[32];
    // The "o" takes the place of one digit, so these ids are as long as the notes' but can't equal
    // one.
    std::snprintf(id, sizeof id, "shape:o%019d", shape);
    return JSON::Object{{"id", std::string(id)}, {"typeName", "shape"}, {"type", "arrow"}, {"x", shape}, {"y", shape},
                        {"rot", 0}, {"z", shape}, {"props", JSON::Object{{"color", "black"}}}};
}

// A changed record travels as a pair, the old state first. Both come from the caller; nothing here
// remembers what the room last held.
std::string update(const std::string& id, JSON old, JSON now) {
    return JSON(JSON::Object{{"t", "diff"},
                             {"diff", JSON::Object{{"updated", JSON::Object{{id, JSON::Array{std::move(old), std::move(now)}}}}}}})
        .write();
}

}  // namespace

std::string session(int i) {
    char text[40];
    // Eight padded digits put the difference between people at the front: person 1 starts with
    // 00000001. The 36 characters and terminator fit the buffer.
    std::snprintf(text, sizeof text, "%08d-aaaa-4bbb-8ccc-dddddddddddd", i);
    return text;
}

std::string initMessage() {
    JSON::Array peers;
    // Person 0 goes into "self" instead, though the presence records below include them.
    for (int i = 1; i < peopleCount; ++i) peers.push_back(peer(i));
    JSON::Object records;
    for (int i = 0; i < peopleCount; ++i) records[presenceID(i)] = presenceRecord(i, 0);
    for (int i = 0; i < noteCount; ++i) records[noteID(i)] = noteRecord(i, 0);
    // Tops the room up by its actual size: 40 presences and 300 notes leave 1,660 arrows. Each
    // pass has to add a new id, or the loop would not end.
    for (int i = 0; static_cast<int>(records.size()) < recordCount; ++i) {
        JSON shape = otherRecord(i);
        records[*shape["id"]->string()] = shape;
    }
    return JSON(JSON::Object{{"t", "init"}, {"self", peer(0)}, {"peers", std::move(peers)}, {"records", std::move(records)}})
        .write();
}

// The old half carries the version before, so version 1 follows on from the 0 in initMessage and a
// stream should count up by one.
std::string presenceUpdate(int person, int version) {
    return update(presenceID(person), presenceRecord(person, version - 1), presenceRecord(person, version));
}

std::vector<std::string> messageMix(int count) {
    std::vector<std::string> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int kind = i % 10;
        if (kind < 7) {
            // The remainder by 39 plus 1 gives people 1 to 39, never this client: message 45 is
            // person 7 at revision 46.
            messages.push_back(presenceUpdate(1 + i % (peopleCount - 1), i + 1));
        } else if (kind < 9) {
            // As 300 is a multiple of ten, only notes whose number ends in 7 or 8 are edited, 60
            // in all. Message 307 edits note 7 again.
            int note = i % noteCount;
            messages.push_back(update(noteID(note), noteRecord(note, i), noteRecord(note, i + 1)));
        } else {
            messages.push_back(JSON(JSON::Object{{"t", "cursor"},
                                                 {"session", session(1 + i % (peopleCount - 1))},
                                                 {"at", JSON::Object{{"x", RoomConnection::editingX}, {"y", i % noteCount}}}})
                                   .write());
        }
    }
    return messages;
}

}  // namespace chambers::bench
