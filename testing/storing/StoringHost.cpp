// The fake host over the host's own storage.

#include "Testing/StoringHost.h"

#include "Storage/StorageStore.h"

namespace vexo::testing {

// Passes stored-value calls on to a real StorageStore, so a test exercises actual files while the
// rest stays fake. Values go in through store or storeParts, and whenStored, flush and
// waitForWrites let the test follow them to disk. The store's two-string callback is given an
// empty function, so what it reports is dropped.
StoringHost::StoringHost(std::filesystem::path folder, rt::MainLoop& loop)
    : store_(std::make_unique<host::StorageStore>(std::move(folder), loop,
                                                  [](const std::string&, const std::string&) {})) {}

// Defined here because the header only forward-declares StorageStore, and the unique_ptr needs the
// complete type to delete it.
StoringHost::~StoringHost() = default;

std::optional<Data> StoringHost::storedValue(const std::string& plugin, const std::string& key) {
    return store_->value(plugin, key);
}

std::optional<std::string> StoringHost::store(const std::optional<Data>& data, const std::string& plugin,
                                              const std::string& key) {
    // Counted before the store answers, so a call that returns a failure counts too.
    ++storeCalls;
    return store_->store(data, plugin, key);
}

std::optional<std::string> StoringHost::storeParts(StoredParts parts, const std::string& plugin,
                                                   const std::string& key) {
    ++storeCalls;
    return store_->storeParts(std::move(parts), plugin, key);
}

void StoringHost::whenStored(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done) {
    store_->files().whenSaved(plugin, std::move(done));
}

std::filesystem::path StoringHost::file(const std::string& plugin) const { return store_->file(plugin); }

void StoringHost::flush() { store_->flush(); }

void StoringHost::waitForWrites() { store_->files().waitForWrites(); }

}  // namespace vexo::testing
