#pragma once

// Stored maps and lists read entry by entry, so that one entry that does not decode costs only
// itself: the entries that decode, the ones that do not as they were stored, and whether the value
// as a whole was unreadable (no JSON, or not an object or array). What to do with the rest (keep
// it aside before the next store, or write it back) is the stored value's own rule; the plug-in
// storage reads and keeps aside in one step (`PluginStorage::map`, `PluginStorage::list`).
// Plain values and pure functions; any thread.

#include "Kit/Coding.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo {

template <class T>
struct StoredMap {
    std::map<std::string, T> entries;  // a key stored twice keeps its last value
    // Members that did not decode, as stored, in stored order.
    std::vector<base::JsonMember> unreadable;
    // The value was there but not a JSON object; nothing of it was read.
    bool unreadableWhole = false;
    // Where the plug-in storage kept the stored bytes aside, when it did.
    std::optional<std::string> keptAside;

    bool damaged() const { return unreadableWhole || !unreadable.empty(); }
};

template <class T>
struct StoredList {
    std::vector<T> entries;
    // Elements that did not decode, as stored, in stored order.
    std::vector<base::Json> unreadable;
    // The value was there but not a JSON array; nothing of it was read.
    bool unreadableWhole = false;
    // Where the plug-in storage kept the stored bytes aside, when it did.
    std::optional<std::string> keptAside;

    bool damaged() const { return unreadableWhole || !unreadable.empty(); }
};

template <JSONDecodable T>
StoredMap<T> readStoredMap(const base::Json& json) {
    StoredMap<T> read;
    const base::JsonObject* object = json.asObject();
    if (!object) {
        read.unreadableWhole = true;
        return read;
    }
    for (const base::JsonMember& member : *object) {
        try {
            read.entries.insert_or_assign(member.key, decodeValue<T>(member.value));
        } catch (const DecodingError&) {
            read.unreadable.push_back(member);
        }
    }
    return read;
}

template <JSONDecodable T>
StoredList<T> readStoredList(const base::Json& json) {
    StoredList<T> read;
    const base::JsonArray* array = json.asArray();
    if (!array) {
        read.unreadableWhole = true;
        return read;
    }
    read.entries.reserve(array->size());
    for (const base::Json& element : *array) {
        try {
            read.entries.push_back(decodeValue<T>(element));
        } catch (const DecodingError&) {
            read.unreadable.push_back(element);
        }
    }
    return read;
}

// The same from stored bytes: bytes that are no JSON read as unreadable whole.
template <JSONDecodable T>
StoredMap<T> readStoredMap(std::span<const std::uint8_t> bytes) {
    try {
        return readStoredMap<T>(readJSONBytes(bytes));
    } catch (const DecodingError&) {
        return StoredMap<T>{.unreadableWhole = true};
    }
}

template <JSONDecodable T>
StoredList<T> readStoredList(std::span<const std::uint8_t> bytes) {
    try {
        return readStoredList<T>(readJSONBytes(bytes));
    } catch (const DecodingError&) {
        return StoredList<T>{.unreadableWhole = true};
    }
}

}  // namespace vexo
