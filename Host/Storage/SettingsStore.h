#pragma once

// Plug-in settings as the host keeps them: one file per plug-in under Settings/, each key holding
// a flag, a number or a text; plug-in "vexo" holds the application's own settings. Observers of
// a plug-in hear the key of every change. Files are changed key by key under a lock, and a change
// that cannot be written stays unsaved until a later one is; writes run off the main thread
// (PluginFiles). Main thread.

#include "Plugins/PluginFiles.h"

#include "Kit/SettingValue.h"
#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vexo::host {

class SettingsStore {
public:
    SettingsStore(std::filesystem::path folder, rt::MainLoop& loop, PluginFiles::Report report,
                  PluginFiles::Written written = {});

    // Nothing when unset, or when the file holds something that is not a setting under the key.
    std::optional<SettingValue> value(const std::string& plugin, const std::string& key);
    // Sets or (nothing) removes the setting; when that changes it, has the file written and tells
    // the plug-in's observers. Nothing, unless the plug-in's last write failed: then why (the
    // setting holds the value all the same, unsaved).
    std::optional<std::string> set(const std::string& plugin, const std::string& key, std::optional<SettingValue> value);
    rt::Off observe(const std::string& plugin, std::function<void(const std::string& key)> handler);

    std::filesystem::path file(const std::string& plugin) const { return files_.file(plugin); }
    bool unsaved(const std::string& plugin) const { return files_.unsaved(plugin); }
    void retry() { files_.retry(); }
    void flush() { files_.flush(); }
    PluginFiles& files() { return files_; }

private:
    PluginFiles files_;
    std::map<std::string, rt::ObserverList<const std::string&>> observers_;
};

}  // namespace vexo::host
