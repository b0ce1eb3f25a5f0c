#pragma once

// Plug-in storage as the host keeps it: bytes per plug-in and key, in one file per plug-in under
// Storage/, read back exactly as stored across restarts. Main thread.

#include "PluginFiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

class StorageStore {
public:
    StorageStore(std::filesystem::path folder, std::shared_ptr<rt::Clock> clock, PluginFiles::Report report);

    std::optional<std::vector<std::uint8_t>> value(const std::string& plugin, const std::string& key);
    // Nothing removes the key.
    void store(const std::optional<std::vector<std::uint8_t>>& data, const std::string& plugin,
               const std::string& key);

    std::filesystem::path file(const std::string& plugin) const { return files_.file(plugin); }

private:
    PluginFiles files_;
};

}  // namespace vexo::host
