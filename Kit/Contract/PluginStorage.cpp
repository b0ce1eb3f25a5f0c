// A plug-in's stored values, as JSON bytes in the host's store.

#include "Kit/PluginStorage.h"

#include "Kit/Host.h"

namespace vexo {

// Passes a plug-in's stored bytes to and from the host, filed by plug-in ID and key. The writing
// methods return an error text, so an empty result means success; keepAside instead returns the
// key it used, and empty means failure. The host is held weakly: once it is gone, writes report
// that and reads find nothing.
PluginStorage::PluginStorage(std::string pluginID, std::weak_ptr<PluginHost> host)
    : pluginID_(std::move(pluginID)), host_(std::move(host)) {}

PluginStorage::~PluginStorage() = default;

std::optional<std::string> PluginStorage::remove(const std::string& key) {
    auto host = host_.lock();
    // Storing std::nullopt in place of data is the request to remove the key.
    return host ? host->store(std::nullopt, pluginID_, key) : std::optional<std::string>("the host is gone");
}

std::optional<std::string> PluginStorage::setParts(StoredParts parts, const std::string& key) {
    auto host = host_.lock();
    return host ? host->storeParts(std::move(parts), pluginID_, key) : std::optional<std::string>("the host is gone");
}

std::optional<Data> PluginStorage::storedData(const std::string& key) const {
    auto host = host_.lock();
    return host ? host->storedValue(pluginID_, key) : std::nullopt;
}

std::optional<std::string> PluginStorage::store(Data data, const std::string& key) {
    auto host = host_.lock();
    return host ? host->store(std::move(data), pluginID_, key) : std::optional<std::string>("the host is gone");
}

std::optional<std::string> PluginStorage::keepAside(const std::string& key, const Data& bytes) {
    std::string aside = key + ".unreadable";
    // For the key "a" this tries "a.unreadable", then "a.unreadable.2", "a.unreadable.3" and so on
    // up to the first free name. A copy with the same bytes is reused, so repeated calls do not
    // pile up duplicates.
    for (int copy = 2;; ++copy) {
        std::optional<Data> kept = storedData(aside);
        if (!kept) break;
        if (*kept == bytes) return aside;
        aside = key + ".unreadable." + std::to_string(copy);
    }
    if (store(bytes, aside)) return std::nullopt;
    return aside;
}

// Writes nothing to the store, and returns the error text even when there is no host to log to.
std::optional<std::string> PluginStorage::encodingFailed(const std::string& key, const EncodingError& error) {
    if (auto host = host_.lock())
        host->log(pluginID_, "storage.encode.failed", "Kept the stored value of " + key + ": " + error.what());
    return error.what();
}

}  // namespace vexo
