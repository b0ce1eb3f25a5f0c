// Typed reads of a plug-in's settings and observation of one key.

#include "Kit/PluginSettings.h"

#include "Kit/Host.h"
#include "Kit/PluginScope.h"

namespace vexo {

// Reads a plug-in's settings from the host and watches single keys for changes. The typed reads go
// through operator[], which asks the host each time, so no value is cached here. The host and the
// scope are held weakly: without a host, reads are empty and onChange does nothing.
PluginSettings::PluginSettings(std::string pluginID, std::weak_ptr<PluginHost> host, std::weak_ptr<PluginScope> scope)
    : pluginID_(std::move(pluginID)), host_(std::move(host)), scope_(std::move(scope)) {}

PluginSettings::~PluginSettings() = default;

std::optional<SettingValue> PluginSettings::operator[](const std::string& key) const {
    auto host = host_.lock();
    return host ? host->setting(pluginID_, key) : std::nullopt;
}

std::optional<std::string> PluginSettings::string(const std::string& key) const {
    std::optional<SettingValue> value = (*this)[key];
    return value ? value->asString() : std::nullopt;
}

std::optional<bool> PluginSettings::boolean(const std::string& key) const {
    std::optional<SettingValue> value = (*this)[key];
    return value ? value->asBool() : std::nullopt;
}

std::optional<double> PluginSettings::number(const std::string& key) const {
    std::optional<SettingValue> value = (*this)[key];
    return value ? value->asNumber() : std::nullopt;
}

void PluginSettings::onChange(const std::string& key, std::function<void()> handler) {
    auto host = host_.lock();
    if (!host) return;
    // The host reports changes to the plug-in's settings by key, so the filter for one key sits
    // here. The key is copied because the observer outlives this call.
    Off off = host->observeSettings(pluginID_, [key, handler = std::move(handler)](const std::string& changed) {
        if (changed == key) handler();
    });
    // The scope ends the observation when it is disposed. If the scope is already gone, nothing
    // could end it later, so it is ended now.
    if (auto scope = scope_.lock()) scope->onDispose(std::move(off));
    else if (off) off();
}

}  // namespace vexo
