// Rows cached by feed version and working flag.

#include "Home/RowCache.h"

#include "Feed/TranscriptFeed.h"

namespace vexo::parley {

const std::vector<Row>& RowCache::rows(const TranscriptFeed& feed, bool working) {
    return rows(static_cast<std::int64_t>(feed.version.get()), feed.entries.get(), working);
}

const std::vector<Row>& RowCache::rows(std::int64_t version, const transcripts::Entries& entries, bool working) {
    const std::pair<std::int64_t, bool> key{version, working};
    if (key == key_) return rows_;
    rows_ = Row::build(entries, working);
    key_ = key;
    ++builds_;
    return rows_;
}

}  // namespace vexo::parley
