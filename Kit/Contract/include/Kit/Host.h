#pragma once

// The host application's side of the plug-in contract: what every PluginScope calls. The host's
// own object implements it and is held through std::shared_ptr; every requirement runs on the main
// thread. The kit gives defaults for the requirements that later hosts added, so an older host
// still works: null objects for projects, pages, threads, models and the account, and no-op or
// empty answers for the rest.

#include "Kit/Account.h"
#include "Kit/Contributions.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/MachineLoad.h"
#include "Kit/Models.h"
#include "Kit/Pages.h"
#include "Kit/Projects.h"
#include "Kit/Sessions.h"
#include "Kit/SettingValue.h"
#include "Kit/StoredParts.h"
#include "Kit/Terminal.h"
#include "Kit/Threads.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo {

class VEXO_EXPORT PluginHost {
public:
    virtual ~PluginHost();

    // Makes the contribution (its id already qualified) active; the returned Off removes it. The
    // scope calls each Off once, when it is disposed. ("register" is a C++ keyword.)
    virtual Off registerContribution(Contribution contribution, const std::string& plugin) = 0;
    virtual std::shared_ptr<WorkspaceAccess> workspace() = 0;
    // The current value of a plug-in's setting; nothing when unset. Plug-in "vexo" stands for the
    // application's own settings.
    virtual std::optional<SettingValue> setting(const std::string& plugin, const std::string& key) = 0;
    // Calls the handler with the changed key on every change of the plug-in's settings.
    virtual Off observeSettings(const std::string& plugin, std::function<void(const std::string& key)> handler) = 0;
    // A persistent store of bytes per plug-in and key, kept across restarts.
    virtual std::optional<Data> storedValue(const std::string& plugin, const std::string& key) = 0;
    // Nothing removes the key. The host may write it later, off the main thread; a later
    // `storedValue` gives it at once. Nothing, unless the plug-in's values are known not to save
    // (its last write failed): then why (the host keeps the change and saves it with a later one).
    virtual std::optional<std::string> store(const std::optional<Data>& data, const std::string& plugin,
                                             const std::string& key) = 0;
    // Stores the pieces' bytes, joined in order, as `store` does: the host keeps the pieces and
    // joins them where it writes, so the main thread copies none of the value. Default: joins them
    // here and calls `store`.
    virtual std::optional<std::string> storeParts(StoredParts parts, const std::string& plugin, const std::string& key);
    // Records one line for the plug-in: a short dotted event name and a message.
    virtual void log(const std::string& plugin, const std::string& event, const std::string& message) = 0;
    virtual std::shared_ptr<TerminalBackend> makeTerminal(const TerminalSource& source) = 0;
    // Default: none.
    virtual std::optional<URL> dataFolder(const std::string& plugin);
    virtual std::shared_ptr<SessionsAccess> sessions() = 0;
    // Default: "vexo".
    virtual std::string urlScheme();
    // Default: does nothing.
    virtual void showSettings(const std::string& plugin);
    // Default: NoProjects::shared().
    virtual std::shared_ptr<ProjectsAccess> projects();
    // Calls the handler with every machine-load sample the host relays. Default: never calls it
    // and returns an Off that does nothing.
    virtual Off observeMachineLoad(std::function<void(const MachineLoadSample&)> handler);
    // Default: StageOnlyPages::shared().
    virtual std::shared_ptr<PagesAccess> pages();
    // Default: NoThreads::shared().
    virtual std::shared_ptr<ThreadsAccess> threads();
    // Default: does nothing.
    virtual void refreshAppearance();
    // Default: NoModels::shared().
    virtual std::shared_ptr<ModelsAccess> models();
    // Default: NoAccount::shared().
    virtual std::shared_ptr<AccountAccess> account();
    // Plays the system sound of that name where the person hears it; whether it could (false: no
    // sound has that name, or nothing can play it). Default: false.
    virtual bool playSound(const std::string& name);
    // Sounds the system beep. Default: does nothing.
    virtual void beep();
    // Tells the person, where they are looking, why what they asked for did not happen; a beep
    // alone reaches no one who cannot hear the host. Default: does nothing.
    virtual void notice(const std::string& plugin, const std::string& text);
};

}  // namespace vexo
