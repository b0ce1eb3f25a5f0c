#pragma once

// The display rows of a thread's transcript: one row per user message, reply and event, and one
// activity row per unbroken run of thinking and tool calls, named after its first entry so it
// keeps its identity while it grows. A reply knows whether it ends a turn. Rows share the
// transcript's entries instead of copying them. Plain values, main thread.

#include "Transcripts/Entry.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vexo::transcripts {
class Entries;
}

namespace vexo::parley {

using SharedEntry = std::shared_ptr<const transcripts::Entry>;

struct Row {
    struct User {
        SharedEntry entry;
    };
    struct Reply {
        SharedEntry entry;
        bool last = false;  // the reply ends a turn: the page puts the reply actions under it
    };
    struct Activity {
        std::vector<SharedEntry> entries;  // thinking and tool calls, in transcript order
    };
    struct Event {
        SharedEntry entry;
    };
    using Kind = std::variant<User, Reply, Activity, Event>;

    Kind kind;

    // The entry's id; "act-" and the first entry's id for an activity row.
    std::string id() const;
    bool isUser() const { return std::holds_alternative<User>(kind); }

    // The rows of a transcript in order; `working` decides whether a final reply ends the turn.
    static std::vector<Row> build(const transcripts::Entries& entries, bool working);
    // Appends to `rows` the rows of the entries from `from` on, as `build` makes them when the rows
    // so far end at a user row (or are empty).
    static void append(const transcripts::Entries& entries, bool working, std::size_t from, std::vector<Row>& rows);

    // Equal entries (shared ones compare without looking inside) and equal flags.
    friend bool operator==(const Row& a, const Row& b);
};

}  // namespace vexo::parley
