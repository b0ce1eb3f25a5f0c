// The store's global instruction links: the agents' files as they stand, and the link that
// replaces one of them (its old file going to the Trash, an old link just removed).

#include "PromptStore.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/Trash.h"

#include <system_error>

namespace cuebook {

namespace fs = std::filesystem;

std::vector<GlobalTarget> PromptStore::globalTargets(const Prompt& prompt) const {
    std::optional<fs::path> file = url(prompt);
    if (!file) return {};
    std::error_code error;
    fs::path source = fs::weakly_canonical(*file, error);
    if (error) source = *file;
    std::vector<GlobalTarget> targets;
    for (const auto& [agent, path] : GlobalTarget::paths())
        targets.push_back(GlobalTarget{agent, path, GlobalTarget::stateOf(path, source)});
    return targets;
}

void PromptStore::install(const Prompt& prompt, const GlobalTarget& target) {
    std::optional<fs::path> file = url(prompt);
    if (!file) return;
    const std::string name(displayName(target.agent));
    try {
        fs::create_directories(target.path.parent_path());
        const fs::file_status present = fs::symlink_status(target.path);
        if (fs::is_symlink(present))
            fs::remove(target.path);
        else if (fs::exists(present))
            vexo::base::moveToTrash(target.path, vexo::MainThread::loop().clock().wallNow());
        // The path as the library gives it: a link that follows the library's folder, not what it
        // resolves to today.
        fs::create_symlink(*file, target.path);
        scope_->log("global.install", name + " \u2192 " + file->string());
    } catch (const fs::filesystem_error& failure) {
        error.set("Couldn't install for " + name + ": " + failure.code().message());
    } catch (const std::exception& failure) {
        error.set("Couldn't install for " + name + ": " + failure.what());
    }
    installs.set(installs.peek() + 1);
}

}  // namespace cuebook
