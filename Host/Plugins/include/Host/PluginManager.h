#pragma once

// The plug-ins of one run: loads each library with its id from the one table, refuses a library
// built against another kit release, activates the plug-in with its root scope, and unloads it
// (hand-off, deactivate, dispose of the root scope). What a plug-in hands off is kept for its next
// activation in the same run. Every failure of a plug-in's own code is caught here and logged;
// the other plug-ins go on. Owned by the Host; main thread.

#include "Host/PluginLibrary.h"

#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {

class PluginManager {
public:
    enum class Status {
        active,    // activated and running
        unloaded,  // was active; its factory is kept for a reload
        refused,   // built against another kit release, or its id is taken
        failed,    // could not be opened, made or activated
    };

    struct Plugin {
        std::string id;
        std::filesystem::path library;
        std::optional<Version> version;  // the kit version it was built against, once known
        Status status = Status::failed;
        std::string problem;  // why it was refused or failed
        std::shared_ptr<PluginFactory> factory;
        std::shared_ptr<VEXOPlugin> object;
        std::shared_ptr<PluginScope> scope;
    };

    struct Services {
        // A root scope for the plug-in id, with what its previous instance handed off.
        std::function<std::shared_ptr<PluginScope>(const std::string& id, std::optional<Data> handedOff)> makeScope;
        // Told before a plug-in is unloaded, while everything it registered is still there.
        std::function<void(const std::string& id)> willUnload;
        // The host's log: plug-in id, event name, message.
        std::function<void(const std::string& plugin, const std::string& event, const std::string& message)> log;
    };

    explicit PluginManager(Services services);
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Loads every plug-in library of the folder, in name order.
    void loadFolder(const std::filesystem::path& folder);
    // Loads one library and activates its plug-in; the record says how it went.
    const Plugin& load(const std::filesystem::path& library);
    // Unloads an active plug-in; false when none with that id is active.
    bool unload(const std::string& id);
    // Activates an unloaded plug-in again from its factory, with what it handed off.
    bool reload(const std::string& id);
    // Unloads every active plug-in, the last activated first.
    void unloadAll();

    // Every library seen, in the order loaded.
    const std::vector<Plugin>& plugins() const { return plugins_; }
    const Plugin* find(const std::string& id) const;
    // The root scope of an active plug-in; null otherwise.
    std::shared_ptr<PluginScope> scope(const std::string& id) const;

private:
    void activate(Plugin& plugin);
    void disposeQuietly(PluginScope& scope);
    void log(const std::string& event, const std::string& message);

    Services services_;
    std::vector<Plugin> plugins_;
    std::vector<std::string> activationOrder_;
    std::map<std::string, Data> handedOff_;
};

std::string_view toString(PluginManager::Status status);

}  // namespace vexo::host
