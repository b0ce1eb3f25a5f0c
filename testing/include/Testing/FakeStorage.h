#pragma once

// The fake host's stored values: bytes per plug-in and key, read and changed as a map. A value
// stored in parts is kept as its parts, as the host keeps them, and joined only when a test reads
// the values, so a save in parts costs the plug-in's main thread no copy of the value. Main thread.
//
//     host->storage[{"review", "cards"}] = encodeJSON(cards);
//     EXPECT_TRUE(host->storage.contains({"review", "cards.unreadable"}));

#include "Kit/StoredParts.h"

#include <map>
#include <string>
#include <utility>

namespace vexo::testing {

class FakeStorage {
public:
    using Key = std::pair<std::string, std::string>;  // plug-in, key
    using Map = std::map<Key, Data>;

    FakeStorage& operator=(Map values);
    // What the fake host's storage calls do: changes that join nothing. Parts are joined when the
    // values are next read.
    void set(const Key& key, Data bytes);
    void setParts(const Key& key, StoredParts parts);
    void remove(const Key& key);

    // The map's reads and changes; each first joins the parts stored since the last.
    Data& operator[](const Key& key) { return values()[key]; }
    Data& at(const Key& key) { return values().at(key); }
    bool contains(const Key& key) const { return values().contains(key); }
    Map::iterator find(const Key& key) { return values().find(key); }
    Map::iterator begin() { return values().begin(); }
    Map::iterator end() { return values().end(); }
    std::size_t erase(const Key& key);
    void clear();
    bool empty() const { return values().empty(); }
    operator const Map&() const { return values(); }

private:
    Map& values() const;

    // Joining on a read changes no value a test can see, so reads stay const.
    mutable Map values_;
    mutable std::map<Key, StoredParts> parts_;
};

}  // namespace vexo::testing
