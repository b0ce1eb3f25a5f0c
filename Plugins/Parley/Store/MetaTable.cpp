// Writing and trimming the stored table of thread records.

#include "Store/MetaTable.h"

#include "Kit/Coding.h"

#include <algorithm>

namespace vexo::parley {

// Builds the stored JSON object from decoded and undecoded entries, and cuts an overfull record
// map down in place. `write` does not trim, so a caller that wants a bounded table calls `trim`
// first.
base::Json MetaTable::write(const std::map<std::string, ChatMeta>& records,
                            const std::vector<base::JsonMember>& unreadable) {
    base::JsonObject object;
    object.reserve(records.size() + unreadable.size());
    for (const auto& [id, meta] : records) object.push_back({id, toJSON(meta)});
    // A current record wins over an undecoded entry with the same id.
    for (const base::JsonMember& member : unreadable)
        if (!records.contains(member.key)) object.push_back(member);
    return base::Json(std::move(object));
}

bool MetaTable::trim(std::map<std::string, ChatMeta>& records) {
    if (records.size() <= limit) return false;
    std::vector<std::pair<Date, std::string>> byAge;
    byAge.reserve(records.size());
    for (const auto& [id, meta] : records) byAge.emplace_back(meta.created, id);
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // With 403 records and a limit of 400, indices 0 to 2 go. The early return keeps the unsigned
    // subtraction from wrapping.
    for (std::size_t at = 0; at < byAge.size() - limit; ++at) records.erase(byAge[at].second);
    return true;
}

}  // namespace vexo::parley
