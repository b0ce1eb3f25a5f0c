#pragma once

// The rows of one view's transcript feed, built again only for a new feed version or a change of
// the working flag (which decides whether the final reply ends the turn). A view keeps one in its
// state; it compares only the version and the flag, never which feed it was given. Rows up to the
// last user message depend on nothing after it: while the transcript still begins with the entries
// they were built from, only the rows after them are built again. Main thread.

#include "Home/Row.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vexo::parley {

class TranscriptFeed;

class RowCache {
public:
    const std::vector<Row>& rows(const TranscriptFeed& feed, bool working);
    const std::vector<Row>& rows(std::int64_t version, const transcripts::Entries& entries, bool working);

    int buildsForTesting() const { return builds_; }

private:
    // (-1, false) at first, so the first request always builds.
    std::pair<std::int64_t, bool> key_{-1, false};
    // Whether the rows' first `stableRows_` were built from exactly the first entries of `entries`.
    bool prefixHolds(const transcripts::Entries& entries) const;

    std::vector<Row> rows_;
    // The rows up to the last user row, and how many entries they hold.
    std::size_t stableRows_ = 0;
    std::size_t stableEntries_ = 0;
    int builds_ = 0;
};

}  // namespace vexo::parley
