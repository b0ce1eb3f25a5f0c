// Plug-in storage kept in files.

#include "Storage/StorageStore.h"

namespace vexo::host {

// Passes bytes per plug-in and key straight to files_, which does the keeping and supplies the
// failure text that the store methods return.
StorageStore::StorageStore(std::filesystem::path folder, rt::MainLoop& loop, PluginFiles::Report report,
                           PluginFiles::Written written)
    : files_(std::move(folder), "storage", loop, std::move(report), std::move(written)) {}

std::optional<std::vector<std::uint8_t>> StorageStore::value(const std::string& plugin, const std::string& key) {
    return files_.bytes(plugin, key);
}

std::optional<std::string> StorageStore::store(const std::optional<std::vector<std::uint8_t>>& data,
                                               const std::string& plugin, const std::string& key) {
    return files_.putBytes(plugin, key, data);
}

// The pieces are moved on rather than joined here, so a large value is not copied on this path;
// the caller's `parts` is used up if it was moved in.
std::optional<std::string> StorageStore::storeParts(StoredParts parts, const std::string& plugin,
                                                    const std::string& key) {
    return files_.putParts(plugin, key, std::move(parts));
}

}  // namespace vexo::host
