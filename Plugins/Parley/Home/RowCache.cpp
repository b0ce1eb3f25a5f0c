// Rows cached by feed version and working flag.

#include "Home/RowCache.h"

#include "Feed/TranscriptFeed.h"

#include "Transcripts/Log.h"

#include <algorithm>

namespace vexo::parley {

const std::vector<Row>& RowCache::rows(const TranscriptFeed& feed, bool working) {
    return rows(static_cast<std::int64_t>(feed.version.get()), feed.entries.get(), working);
}

// The returned reference points at the cache's own vector, whose contents the next call with
// another key replaces, so callers must not keep rows from it across such a call.
const std::vector<Row>& RowCache::rows(std::int64_t version, const transcripts::Entries& entries, bool working) {
    const std::pair<std::int64_t, bool> key{version, working};
    if (key == key_) return rows_;
    // The kept rows survive even a change of `working`: they end at a user row, so every reply
    // among them finds its answer in an entry before that point and never falls back on the flag.
    // Ending there also stops `append` from growing a kept activity row.
    if (stableRows_ > 0 && prefixHolds(entries)) {
        rows_.resize(stableRows_);
        Row::append(entries, working, stableEntries_, rows_);
    } else {
        rows_ = Row::build(entries, working);
    }
    key_ = key;
    ++builds_;

    stableRows_ = 0;
    stableEntries_ = 0;
    // For user, thinking, tool, reply, user, thinking, the rows hold 1, 2, 1, 1 and 1 entries. The
    // last user row is the fourth, so `stableRows_` becomes 4 and `stableEntries_` 5.
    std::size_t held = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto* activity = std::get_if<Row::Activity>(&rows_[i].kind);
        held += activity ? activity->entries.size() : 1;
        if (rows_[i].isUser()) {
            stableRows_ = i + 1;
            stableEntries_ = held;
        }
    }
    return rows_;
}

bool RowCache::prefixHolds(const transcripts::Entries& entries) const {
    // This keeps `index` in range below, since the stable rows hold exactly `stableEntries_`
    // entries.
    if (entries.size() < stableEntries_) return false;
    std::size_t index = 0;
    // Addresses are compared, not contents. The rows share ownership of their entries, so an
    // address cannot be reused for another entry while they hold it; an equal entry in a new
    // object fails the test and leads to a full build.
    auto same = [&](const SharedEntry& entry) { return entry.get() == &entries[index++]; };
    for (std::size_t i = 0; i < stableRows_; ++i) {
        const bool kept = std::visit(
            [&](const auto& row) {
                using T = std::decay_t<decltype(row)>;
                if constexpr (std::is_same_v<T, Row::Activity>)
                    return std::all_of(row.entries.begin(), row.entries.end(), same);
                else
                    return same(row.entry);
            },
            rows_[i].kind);
        if (!kept) return false;
    }
    return true;
}

}  // namespace vexo::parley
