// The fake host over the host's own storage.

#include "Testing/StoringHost.h"

#include "Storage/StorageStore.h"

namespace vexo::testing {

StoringHost::StoringHost(std::filesystem::path folder, rt::MainLoop& loop)
    : store_(std::make_unique<host::StorageStore>(std::move(folder), loop,
                                                  [](const std::string&, const std::string&) {})) {}

// Every write is done, and each wait for one answered, while the store is whole.
StoringHost::~StoringHost() { store_->flush(); }

std::optional<Data> StoringHost::storedValue(const std::string& plugin, const std::string& key) {
    return store_->value(plugin, key);
}

std::optional<std::string> StoringHost::store(const std::optional<Data>& data, const std::string& plugin,
                                              const std::string& key) {
    ++storeCalls;
    return store_->store(data, plugin, key);
}

std::optional<std::string> StoringHost::storeParts(StoredParts parts, const std::string& plugin,
                                                   const std::string& key) {
    ++storeCalls;
    return store_->storeParts(std::move(parts), plugin, key);
}

void StoringHost::whenStored(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done) {
    store_->files().whenWritten(plugin, [this, plugin, done = std::move(done)] { done(store_->files().failure(plugin)); });
}

std::filesystem::path StoringHost::file(const std::string& plugin) const { return store_->file(plugin); }

void StoringHost::flush() { store_->flush(); }

void StoringHost::waitForWrites() { store_->files().waitForWrites(); }

}  // namespace vexo::testing
