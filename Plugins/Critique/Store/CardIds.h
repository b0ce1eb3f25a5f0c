#pragma once

// Whether a set of card ids holds an id, for the walks over the list that ask it of every
// card: a save changes a few cards, and comparing a few ids for equality (which looks at the
// lengths first) is cheaper than a look-up in the tree. Any thread.

#include <algorithm>
#include <set>
#include <string>

namespace vexo::critique {

inline bool holdsId(const std::set<std::string>& ids, const std::string& id) {
    if (ids.size() > 8) return ids.contains(id);
    return std::ranges::find(ids, id) != ids.end();
}

}  // namespace vexo::critique
