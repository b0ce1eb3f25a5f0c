#pragma once

// One JSON file per plug-in in a folder, each an object of key to value, read on first use and
// written atomically on every change: what the settings and storage stores keep their values in.
// A file that cannot be read is kept aside and logged, and the plug-in starts from no values.
// Main thread.

#include "Base/Json.h"
#include "Runtime/Clock.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexo::host {

class PluginFiles {
public:
    // Receives the host's own log lines: an event name and a message.
    using Report = std::function<void(const std::string& event, const std::string& message)>;

    // `kind` names the files in log events: "<kind>.corrupt", "<kind>.writeFailed".
    PluginFiles(std::filesystem::path folder, std::string kind, std::shared_ptr<rt::Clock> clock, Report report);

    std::filesystem::path file(const std::string& plugin) const;

    // The value under the key; nothing when absent.
    const base::Json* find(const std::string& plugin, const std::string& key);
    // Sets or (nothing) removes the key and writes the plug-in's file. A failed write is logged and
    // the value is kept for this run.
    void put(const std::string& plugin, const std::string& key, std::optional<base::Json> value);

private:
    std::map<std::string, base::Json>& values(const std::string& plugin);

    std::filesystem::path folder_;
    std::string kind_;
    std::shared_ptr<rt::Clock> clock_;
    Report report_;
    std::map<std::string, std::map<std::string, base::Json>> loaded_;
};

}  // namespace vexo::host
