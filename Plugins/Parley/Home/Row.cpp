// Building display rows from a transcript in one pass.

#include "Home/Row.h"

#include "Transcripts/Log.h"

namespace vexo::parley {

namespace {

// Two null pointers count as equal and a null never equals an entry, because the contents are read
// only when both are set.
bool sameEntry(const SharedEntry& a, const SharedEntry& b) { return a == b || (a && b && *a == *b); }

// Whether a reply at `index` ends the turn: decided by the next user, reply or tool entry, with
// thinking and events passed over; none left means the turn ends unless the agent still works.
bool replyEndsTurn(const transcripts::Entries& entries, std::size_t index, bool working) {
    // For the entries user, reply, thinking, reply, user, the reply at 1 passes over the thinking,
    // meets the reply at 3 and does not end the turn, while the reply at 3 meets the user at 4 and
    // does.
    for (std::size_t next = index + 1; next < entries.size(); ++next) {
        const transcripts::Entry& entry = entries[next];
        if (entry.user()) return true;
        if (entry.assistant() || entry.tool()) return false;
    }
    return !working;
}

}  // namespace

std::string Row::id() const {
    return std::visit(
        [](const auto& row) -> std::string {
            using T = std::decay_t<decltype(row)>;
            // `append` starts an activity row with one entry, but the type allows an empty one,
            // and calling `front()` on an empty vector would be undefined.
            if constexpr (std::is_same_v<T, Activity>)
                return row.entries.empty() ? "act-" : "act-" + row.entries.front()->id;
            else
                return row.entry->id;
        },
        kind);
}

std::vector<Row> Row::build(const transcripts::Entries& entries, bool working) {
    std::vector<Row> rows;
    append(entries, working, 0, rows);
    return rows;
}

// The last row in `rows` matters: if it were an activity row, a thinking or tool entry at `from`
// would be merged into it instead of starting a row of its own.
void Row::append(const transcripts::Entries& entries, bool working, std::size_t from, std::vector<Row>& rows) {
    for (std::size_t i = from; i < entries.size(); ++i) {
        const transcripts::Entry& entry = entries[i];
        if (entry.user()) {
            rows.push_back(Row{User{entries.share(i)}});
        } else if (entry.assistant()) {
            rows.push_back(Row{Reply{entries.share(i), replyEndsTurn(entries, i, working)}});
        } else if (entry.event()) {
            // An event breaks a run of activity, so thinking, event, tool gives three rows,
            // although `replyEndsTurn` looks past events.
            rows.push_back(Row{Event{entries.share(i)}});
        } else if (!rows.empty() && std::holds_alternative<Activity>(rows.back().kind)) {
            std::get<Activity>(rows.back().kind).entries.push_back(entries.share(i));
        } else {
            rows.push_back(Row{Activity{{entries.share(i)}}});
        }
    }
}

bool operator==(const Row& a, const Row& b) {
    // This check must come first, because `std::get<T>` below throws when `b` holds another kind
    // of row.
    if (a.kind.index() != b.kind.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b.kind);
            if constexpr (std::is_same_v<T, Row::Activity>) {
                if (left.entries.size() != right.entries.size()) return false;
                for (std::size_t i = 0; i < left.entries.size(); ++i)
                    if (!sameEntry(left.entries[i], right.entries[i])) return false;
                return true;
            } else if constexpr (std::is_same_v<T, Row::Reply>) {
                // The flag can change while the entry stays the same, for instance when the agent
                // stops working after the final reply.
                return left.last == right.last && sameEntry(left.entry, right.entry);
            } else {
                return sameEntry(left.entry, right.entry);
            }
        },
        a.kind);
}

}  // namespace vexo::parley
