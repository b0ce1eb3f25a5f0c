// The fake host's stored values, parts joined on reading.

#include "Testing/FakeStorage.h"

namespace vexo::testing {

// Keeps values in two maps: finished bytes in values_, and parts waiting to be joined in parts_. A
// write to one map drops the key from the other, so the latest write wins; parts left behind would
// overwrite a newer value at the next read. Reads go through values(), which joins whatever is
// waiting.
FakeStorage& FakeStorage::operator=(Map values) {
    values_ = std::move(values);
    parts_.clear();
    return *this;
}

void FakeStorage::set(const Key& key, Data bytes) {
    parts_.erase(key);
    values_.insert_or_assign(key, std::move(bytes));
}

void FakeStorage::setParts(const Key& key, StoredParts parts) {
    values_.erase(key);
    parts_.insert_or_assign(key, std::move(parts));
}

void FakeStorage::remove(const Key& key) {
    parts_.erase(key);
    values_.erase(key);
}

// Going through values() joins waiting parts first, so a key stored only as parts is also found
// and counted.
std::size_t FakeStorage::erase(const Key& key) { return values().erase(key); }

void FakeStorage::clear() {
    values_.clear();
    parts_.clear();
}

FakeStorage::Map& FakeStorage::values() const {
    for (auto& [key, parts] : parts_) values_.insert_or_assign(key, joinParts(parts));
    // Cleared once joined, so a later read does not join the same parts again or undo changes made
    // through the returned reference.
    parts_.clear();
    return values_;
}

}  // namespace vexo::testing
