// The host protocol's defaults for requirements that older hosts lack.

#include "Kit/Host.h"

namespace vexo {

PluginHost::~PluginHost() = default;

std::optional<URL> PluginHost::dataFolder(const std::string&) { return std::nullopt; }

std::string PluginHost::urlScheme() { return "vexo"; }

// Joins the parts into one value and hands it to store(), so a host that implements only store()
// still accepts values in parts. The result is whatever store() returns.
std::optional<std::string> PluginHost::storeParts(StoredParts parts, const std::string& plugin, const std::string& key) {
    return store(joinParts(parts), plugin, key);
}

void PluginHost::showSettings(const std::string&) {}

std::shared_ptr<ProjectsAccess> PluginHost::projects() { return NoProjects::shared(); }

// The callback is dropped and no sample is ever delivered. The returned function does nothing, but
// it can be called like a real one, so callers need no special case.
Off PluginHost::observeMachineLoad(std::function<void(const MachineLoadSample&)>) {
    return [] {};
}

std::shared_ptr<PagesAccess> PluginHost::pages() { return StageOnlyPages::shared(); }

std::shared_ptr<ThreadsAccess> PluginHost::threads() { return NoThreads::shared(); }

void PluginHost::refreshAppearance() {}

std::shared_ptr<ModelsAccess> PluginHost::models() { return NoModels::shared(); }

std::shared_ptr<AccountAccess> PluginHost::account() { return NoAccount::shared(); }

// False tells the caller that nothing was played.
bool PluginHost::playSound(const std::string&) { return false; }

void PluginHost::beep() {}

void PluginHost::notice(const std::string&, const std::string&) {}

}  // namespace vexo
