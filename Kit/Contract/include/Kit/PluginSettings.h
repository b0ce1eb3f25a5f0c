#pragma once

// A plug-in's typed reader of its settings, with change observation. One per scope, made on the
// first read of PluginScope::settings(). It keeps no values: every read asks the host. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/SettingValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo {

class VEXO_EXPORT PluginSettings {
public:
    PluginSettings(std::string pluginID, std::weak_ptr<PluginHost> host, std::weak_ptr<PluginScope> scope);
    ~PluginSettings();

    // The setting's value; nothing when unset.
    std::optional<SettingValue> operator[](const std::string& key) const;
    // The payload of a setting of that case; nothing when unset or of another case.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    // Calls `handler` after each change of exactly this key, until the scope is disposed.
    void onChange(const std::string& key, std::function<void()> handler);

private:
    std::string pluginID_;
    std::weak_ptr<PluginHost> host_;
    std::weak_ptr<PluginScope> scope_;
};

}  // namespace vexo
