#pragma once

// The stored form of the threads' records under "meta": one JSON object of thread id to record,
// read entry by entry (`PluginStorage::map`) so that one record that does not decode costs only
// itself. Such a record is kept as it was stored and written back unchanged; a stored value that
// is no JSON object is set aside whole. Trimming keeps the newest 400 records. Pure functions,
// any thread.

#include "Store/ChatMeta.h"

#include "Base/Json.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vexo::parley {

struct MetaTable {
    static constexpr std::size_t limit = 400;

    // The object to store: the records, then the unreadable entries whose ids have no record now.
    static base::Json write(const std::map<std::string, ChatMeta>& records,
                            const std::vector<base::JsonMember>& unreadable);
    // Drops the records with the oldest `created` until `limit` remain; gives whether any went.
    static bool trim(std::map<std::string, ChatMeta>& records);
};

}  // namespace vexo::parley
