// Loading, activating and unloading the plug-ins of a run.

#include "Host/PluginManager.h"

#include "Host/PluginIDs.h"

#include <algorithm>

namespace vexo::host {

namespace {

// An exception_ptr cannot be inspected directly, so the exception is thrown again here to reach
// its message.
std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

std::string_view toString(PluginManager::Status status) {
    switch (status) {
    case PluginManager::Status::active: return "active";
    case PluginManager::Status::unloaded: return "unloaded";
    case PluginManager::Status::refused: return "refused";
    case PluginManager::Status::failed: return "failed";
    }
    return "failed";
}

PluginManager::PluginManager(Services services) : services_(std::move(services)) {}

PluginManager::~PluginManager() = default;

// Keeps an exception from dispose inside, so that a failed activation can finish its cleanup and
// unload can run to its end.
void PluginManager::disposeQuietly(PluginScope& scope) {
    try {
        scope.dispose();
    } catch (...) {
        log("plugin.disposeFailed", scope.pluginID() + ": " + describe(std::current_exception()));
    }
}

void PluginManager::log(const std::string& event, const std::string& message) {
    // Calling an empty std::function throws, so a host that gives no log is checked for here.
    if (services_.log) services_.log("vexo", event, message);
}

void PluginManager::loadFolder(const std::filesystem::path& folder) {
    for (const std::filesystem::path& library : findPluginLibraries(folder)) load(library);
}

const PluginManager::Plugin& PluginManager::load(const std::filesystem::path& library) {
    const std::string file = library.filename().string();
    // The record is added before any check, so refused and failed libraries are listed too. It
    // starts as failed, which is why the LibraryError branch sets only the problem. The reference
    // returned lasts until a later load grows the vector.
    Plugin& plugin = plugins_.emplace_back();
    plugin.id = pluginIDForLibrary(libraryName(file));
    plugin.library = library;
    // An unloaded plug-in still holds its id because reload can bring it back; refused and failed
    // records hold none. With libFoo.so active, libfoo.so also maps to "foo" and is refused. The
    // check comes before opening, since an opened library stays in the process.
    const auto taken = std::ranges::find_if(plugins_, [&](const Plugin& other) {
        return &other != &plugin && other.id == plugin.id &&
               (other.status == Status::active || other.status == Status::unloaded);
    });
    if (taken != plugins_.end()) {
        plugin.status = Status::refused;
        plugin.problem = "the plug-in id \"" + plugin.id + "\" is already taken by " + taken->library.filename().string();
        log("plugin.refused", file + ": " + plugin.problem);
        return plugin;
    }
    try {
        plugin.factory = openPluginLibrary(library);
    } catch (const LibraryError& error) {
        plugin.problem = error.what();
        log("plugin.failed", plugin.problem);
        return plugin;
    }
    plugin.version = plugin.factory->compiledVersion();
    // Checked before activate, so makePlugin is never called on a factory from another kit
    // release.
    if (!isCompatible(*plugin.version)) {
        plugin.status = Status::refused;
        plugin.problem = "built against kit " + plugin.version->description() + ", but this host runs kit " +
                         VEXOKit::compiledVersion.description() + " and loads only plug-ins of kit " +
                         std::to_string(VEXOKit::compiledVersion.major) + "." +
                         std::to_string(VEXOKit::compiledVersion.minor) + ".x";
        plugin.factory.reset();
        log("plugin.refused", file + " (" + plugin.id + "): " + plugin.problem);
        return plugin;
    }
    activate(plugin);
    return plugin;
}

void PluginManager::activate(Plugin& plugin) {
    std::optional<Data> handedOff;
    // Taken out of the map before the plug-in is made, so one hand-off reaches one activation at
    // most, even if that activation fails.
    if (auto kept = handedOff_.find(plugin.id); kept != handedOff_.end()) {
        handedOff = std::move(kept->second);
        handedOff_.erase(kept);
    }
    const std::string file = plugin.library.filename().string();
    try {
        plugin.object = plugin.factory->makePlugin();
        if (!plugin.object) throw std::runtime_error("its factory made no plug-in");
        plugin.scope = services_.makeScope(plugin.id, std::move(handedOff));
        // Status, scope and order are set before the plug-in's own activate runs, so find and
        // scope already answer for it during that call. The catch block below takes all three
        // back.
        plugin.status = Status::active;
        plugin.problem.clear();
        activationOrder_.push_back(plugin.id);
        plugin.object->activate(plugin.scope);
    } catch (...) {
        std::erase(activationOrder_, plugin.id);
        plugin.status = Status::failed;
        plugin.problem = "activation failed: " + describe(std::current_exception());
        // The scope is still null when makePlugin threw or gave nothing. Otherwise it is disposed
        // while the object is still held, which clears whatever was registered before the failure.
        if (plugin.scope) disposeQuietly(*plugin.scope);
        plugin.scope.reset();
        plugin.object.reset();
        log("plugin.failed", file + " (" + plugin.id + "): " + plugin.problem);
        return;
    }
    log("plugin.activated", file + " (" + plugin.id + ") " + plugin.version->description());
}

bool PluginManager::unload(const std::string& id) {
    auto plugin = std::ranges::find_if(plugins_, [&](const Plugin& p) { return p.id == id && p.status == Status::active; });
    if (plugin == plugins_.end()) return false;
    // Runs before any state changes, so scope(id) still returns the live scope during the
    // callback.
    if (services_.willUnload) services_.willUnload(id);
    // The locals keep object and scope alive through the steps below, while the record already
    // reads unloaded. A nested unload of the same id therefore finds nothing active and returns
    // false.
    std::shared_ptr<VEXOPlugin> object = std::move(plugin->object);
    std::shared_ptr<PluginScope> scope = std::move(plugin->scope);
    plugin->status = Status::unloaded;
    std::erase(activationOrder_, id);
    try {
        // The hand-off is asked for before deactivate, while the plug-in is still running. If it
        // throws, nothing is stored and the next activation starts without data. Each step has its
        // own try, so one failure does not skip the later ones.
        if (std::optional<Data> data = object->handOff()) handedOff_.insert_or_assign(id, std::move(*data));
    } catch (...) {
        log("plugin.handOffFailed", id + ": " + describe(std::current_exception()));
    }
    try {
        object->deactivate();
    } catch (...) {
        log("plugin.deactivateFailed", id + ": " + describe(std::current_exception()));
    }
    disposeQuietly(*scope);
    log("plugin.unloaded", id);
    return true;
}

bool PluginManager::reload(const std::string& id) {
    // The result is ignored on purpose: a plug-in that was already unloaded is activated just the
    // same. Unknown, refused and failed ids stop at the check below.
    unload(id);
    auto plugin =
        std::ranges::find_if(plugins_, [&](const Plugin& p) { return p.id == id && p.status == Status::unloaded; });
    if (plugin == plugins_.end()) return false;
    activate(*plugin);
    // activate reports failure through the status rather than by throwing.
    return plugin->status == Status::active;
}

void PluginManager::unloadAll() {
    while (!activationOrder_.empty()) {
        // A copy, because unload erases this element from the vector and goes on using the id.
        // That erase comes before any hand-off or deactivation, so the loop advances even when
        // those fail.
        const std::string id = activationOrder_.back();
        unload(id);
    }
}

const PluginManager::Plugin* PluginManager::find(const std::string& id) const {
    // Several records can share an id, for example a failed library followed by one that loaded.
    // The holder of the id wins; only without one does the earliest refused or failed record
    // answer.
    for (const Plugin& plugin : plugins_)
        if (plugin.id == id && (plugin.status == Status::active || plugin.status == Status::unloaded)) return &plugin;
    for (const Plugin& plugin : plugins_)
        if (plugin.id == id) return &plugin;
    return nullptr;
}

std::shared_ptr<PluginScope> PluginManager::scope(const std::string& id) const {
    // load refuses an id that is already held, so the first active match is the one wanted.
    for (const Plugin& plugin : plugins_)
        if (plugin.id == id && plugin.status == Status::active) return plugin.scope;
    return nullptr;
}

}  // namespace vexo::host
