// Plug-in storage kept in files.

#include "Storage/StorageStore.h"

#include "Storage/StoredBytes.h"

namespace vexo::host {

StorageStore::StorageStore(std::filesystem::path folder, std::shared_ptr<rt::Clock> clock,
                           PluginFiles::Report report, PluginFiles::Written written)
    : files_(std::move(folder), "storage", std::move(clock), std::move(report), std::move(written)) {}

std::optional<std::vector<std::uint8_t>> StorageStore::value(const std::string& plugin, const std::string& key) {
    const base::Json* stored = files_.find(plugin, key);
    if (!stored) return std::nullopt;
    return bytesFromStored(*stored);
}

std::optional<std::string> StorageStore::store(const std::optional<std::vector<std::uint8_t>>& data,
                                               const std::string& plugin, const std::string& key) {
    std::optional<base::Json> json;
    if (data) json = storedBytes(*data);
    return files_.put(plugin, key, std::move(json));
}

}  // namespace vexo::host
