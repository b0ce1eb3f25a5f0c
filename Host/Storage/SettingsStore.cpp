// Plug-in settings kept in files, with change observers.

#include "Storage/SettingsStore.h"

namespace vexo::host {

// Translates settings to and from JSON on top of files_, which finds and keeps the values, and
// passes changes made through set to the observers of that plug-in.
SettingsStore::SettingsStore(std::filesystem::path folder, rt::MainLoop& loop, PluginFiles::Report report,
                             PluginFiles::Written written)
    : files_(std::move(folder), "settings", loop, std::move(report), std::move(written)) {}

std::optional<SettingValue> SettingsStore::value(const std::string& plugin, const std::string& key) {
    const base::Json* stored = files_.find(plugin, key);
    if (!stored) return std::nullopt;
    try {
        SettingValue value;
        fromJSON(*stored, value);
        return value;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<std::string> SettingsStore::set(const std::string& plugin, const std::string& key,
                                              std::optional<SettingValue> value) {
    // value() gives nothing both for an absent key and for JSON that is no setting. Removal
    // therefore asks find as well; otherwise removing an undecodable entry would count as no
    // change and leave it there.
    if (this->value(plugin, key) == value && (value || !files_.find(plugin, key))) return std::nullopt;
    std::optional<base::Json> json;
    if (value) json = toJSON(*value);
    std::optional<std::string> failure = files_.put(plugin, key, std::move(json));
    auto observers = observers_.find(plugin);
    // Reached even when put reports a failure, because the new value holds although it is unsaved.
    if (observers != observers_.end()) observers->second.fire(key);
    return failure;
}

rt::Off SettingsStore::observe(const std::string& plugin, std::function<void(const std::string&)> handler) {
    return observers_[plugin].add(std::move(handler));
}

}  // namespace vexo::host
