#pragma once

// Plug-in storage as the host keeps it: bytes per plug-in and key, in one file per plug-in under
// Storage/, read back exactly as stored across restarts. Files are changed key by key under a lock
// off the main thread, and a change that cannot be written stays unsaved until a later one is
// (PluginFiles). Main thread.

#include "Plugins/PluginFiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

class StorageStore {
public:
    StorageStore(std::filesystem::path folder, rt::MainLoop& loop, PluginFiles::Report report,
                 PluginFiles::Written written = {});

    std::optional<std::vector<std::uint8_t>> value(const std::string& plugin, const std::string& key);
    // Nothing removes the key. Nothing, unless the plug-in's last write failed: then why (the value
    // is kept all the same, unsaved, and written with a later change).
    std::optional<std::string> store(const std::optional<std::vector<std::uint8_t>>& data, const std::string& plugin,
                                     const std::string& key);
    // The same for bytes handed over in pieces, joined by the writer.
    std::optional<std::string> storeParts(StoredParts parts, const std::string& plugin, const std::string& key);

    std::filesystem::path file(const std::string& plugin) const { return files_.file(plugin); }
    bool unsaved(const std::string& plugin) const { return files_.unsaved(plugin); }
    void retry() { files_.retry(); }
    void flush() { files_.flush(); }
    PluginFiles& files() { return files_; }

private:
    PluginFiles files_;
};

}  // namespace vexo::host
