// The fake host over the host's own storage.

#include "StoringHost.h"

#include "Storage/StorageStore.h"

namespace vexo::testing {

StoringHost::StoringHost(std::filesystem::path folder, rt::MainLoop& loop)
    : store_(std::make_unique<host::StorageStore>(std::move(folder), loop,
                                                  [](const std::string&, const std::string&) {})) {}

// Defined here, where StorageStore.h is included, because a unique_ptr needs the complete type to
// delete its object.
StoringHost::~StoringHost() = default;

std::optional<Data> StoringHost::storedValue(const std::string& plugin, const std::string& key) {
    return store_->value(plugin, key);
}

std::optional<std::string> StoringHost::store(const std::optional<Data>& data, const std::string& plugin,
                                              const std::string& key) {
    // Counted before the store is tried, so a call that fails counts too.
    ++storeCalls;
    return store_->store(data, plugin, key);
}

std::optional<std::string> StoringHost::storeParts(StoredParts parts, const std::string& plugin,
                                                   const std::string& key) {
    // Shares the counter with store(), and counts one call however many parts it carries.
    ++storeCalls;
    return store_->storeParts(std::move(parts), plugin, key);
}

void StoringHost::flush() { store_->flush(); }

void StoringHost::waitForWrites() { store_->files().waitForWrites(); }

}  // namespace vexo::testing
