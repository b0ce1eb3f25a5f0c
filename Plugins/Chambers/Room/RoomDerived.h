#pragma once

// The connection's derived views: everyone in the room, presence by session, the notes in their
// order and the count of other marks. People are read again after `me` or `peers` changed; records
// one by one, only those that changed since the last read, so a busy room costs each message what
// its own records cost. A change to a session that two records announce reads every record again
// (the last by key stands).

#include "Room/RoomConnection.h"

#include <set>

namespace chambers {

struct RoomConnection::Derived {
    // What one record gives the views.
    struct Part {
        std::optional<std::string> session;  // a presence record's
        bool note = false;
        bool otherMark = false;
    };
    // Where a note sorts: by height, then id, then record key.
    struct Place {
        double z = 0;
        std::string key;
    };

    bool peopleStale = true;
    bool recordsStale = true;
    // Whether a read of records changed presence, or the notes or other marks.
    bool presenceTouched = false;
    bool boardTouched = false;
    std::set<std::string, std::less<>> pending;  // keys of records changed since the last read

    std::vector<Peer> everyone;
    std::map<std::string, Presence> presence;
    std::vector<SharedNote> notes;
    std::vector<Place> places;  // beside `notes`
    int otherMarks = 0;
    std::map<std::string, Part, std::less<>> parts;  // by record key
    std::map<std::string, int, std::less<>> sessions;  // how many records announce each session

    void readPeople(const std::optional<Peer>& me, const std::vector<Peer>& peers);
    void readRecords(const Records& records);
    // Reads the pending records again; false when that cannot be done one by one.
    bool readPending(const Records& records);

private:
    bool drop(const std::string& key);
    bool add(const std::string& key, const JSON& record);
};

}  // namespace chambers
