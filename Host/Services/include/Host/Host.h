#pragma once

// The host application's object: it implements PluginHost for every plug-in it loads, and owns
// what backs it: the log, the registry of contributions, settings and storage kept in files, the
// workspace of stages, panes and tabs, the pages, and the plug-ins themselves.
//
//     rt::MainLoop loop;
//     MainThread::Binding binding{loop};
//     auto host = host::Host::make(HostFolders::standard(...), loop, options);
//     host->loadPlugins();
//     ... loop.run() ...
//     host->shutdown();
//
// With a terminal core program the host runs agent sessions and the plug-ins' terminals as
// terminals of that core; with an engine home it keeps a link to the engine there, through which
// agents' tool calls reach the plug-ins' tools (and the host's own, spawn_session and list_panes).
//
// Made through make() and held through std::shared_ptr; every plug-in's scope holds it too, so
// shutdown() (which unloads the plug-ins) must run before the last reference is dropped. Main
// thread, with the loop bound by MainThread.

#include "Host/AgentLaunch.h"
#include "Host/ContributionRegistry.h"
#include "Host/CoreWatch.h"
#include "Host/EngineHome.h"
#include "Host/EngineLink.h"
#include "Host/HostAccount.h"
#include "Host/HostAppearance.h"
#include "Host/HostChrome.h"
#include "Host/HostFolders.h"
#include "Host/HostLog.h"
#include "Host/Pages.h"
#include "Host/HostProjects.h"
#include "Host/HostSearch.h"
#include "Host/HostThreads.h"
#include "Host/MachineLoadRelay.h"
#include "Host/MainWindow.h"
#include "Host/PluginManager.h"
#include "Host/TerminalCore.h"
#include "Host/TerminalTabs.h"
#include "Host/ToolRunner.h"
#include "Host/Workspace.h"

#include "Kit/Host.h"
#include "Kit/StoredWrites.h"
#include "Runtime/MainLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::sound {
class SoundPlayer;
}

namespace vexo::host {

class CoreTerminal;
class HostSessions;
class WebFront;
class SettingsStore;
class StorageStore;
class UnsavedChanges;

struct HostOptions {
    base::Environment environment;                     // the process's (agents' homes, PATH)
    std::optional<std::filesystem::path> coreProgram;  // mustr-core; nothing: no terminal core
    std::optional<EngineHome> engine;                  // nothing: no link to an engine
    bool desktopNotifications = false;                 // show notifications through notify-send
    bool systemOpener = false;                         // open URLs and reveal files for real (xdg-open)
    bool systemSounds = false;                         // play sounds on this computer's sound device
    bool oneShot = false;                              // one command, then the process ends
    // Hears the engine's MCP port when the link to it is made, and nothing when it is lost.
    std::function<void(std::optional<std::uint16_t> mcpPort)> engineLinked;
    // Serves the workbench to a browser on 127.0.0.1 at this port (0: any free one); nothing: no
    // web front.
    std::optional<std::uint16_t> webFront;
};

class Host : public PluginHost, public StoredWrites, public std::enable_shared_from_this<Host> {
    struct Key {};

public:
    static std::shared_ptr<Host> make(HostFolders folders, rt::MainLoop& loop, HostOptions options = {});
    Host(Key, HostFolders folders, rt::MainLoop& loop, HostOptions options);
    ~Host() override;

    const HostFolders& folders() const { return folders_; }
    HostLog& hostLog() { return *log_; }
    ContributionRegistry& contributions() { return *registry_; }
    PluginManager& plugins() { return *plugins_; }
    const std::shared_ptr<Workspace>& stages() const { return workspace_; }
    const std::shared_ptr<Pages>& pageRail() const { return pages_; }
    const std::shared_ptr<TerminalCore>& terminalCore() const { return core_; }
    const std::shared_ptr<CoreWatch>& coreWatch() const { return watch_; }
    const std::shared_ptr<HostProjects>& projectList() const { return projects_; }
    const std::shared_ptr<HostAccount>& signIn() const { return account_; }
    // Null without an engine home.
    const std::shared_ptr<EngineLink>& engineLink() const { return engineLink_; }
    HostAppearance& appearance() { return *appearance_; }
    MachineLoadRelay& machineLoad() { return *machineLoad_; }
    HostSearch& search() { return *search_; }
    HostChrome& chrome() { return *chrome_; }
    MainWindow& mainWindow() { return *mainWindow_; }
    TerminalTabs& terminalTabs() { return *terminalTabs_; }
    // The web front; null when the host serves none.
    const std::shared_ptr<WebFront>& front() const { return front_; }
    // What an agent start needs now.
    LaunchContext launchContext();

    // Loads and activates every plug-in library of the plug-in folder, then links to the engine.
    void loadPlugins();
    // Sets or (nothing) removes a setting of a plug-in ("vexo": the application's own), keeps it
    // in the plug-in's settings file and, when it changed, tells the plug-in's observers. Nothing
    // when it was saved, else why not: the setting holds the value unsaved, the person sees a
    // notice, and the write is tried again with the next change.
    std::optional<std::string> setSetting(const std::string& plugin, const std::string& key,
                                          std::optional<SettingValue> value);
    // Opens the files (named on the command line, or dropped on the main window where no view takes
    // them) with the plug-ins' document types that claim their extensions; gives back those none
    // claims. A type that fails is logged ("document.open.failed").
    std::vector<std::filesystem::path> openDocuments(const std::vector<std::filesystem::path>& files);
    // Runs the MCP tool agents call `name`, for the session, with the arguments object. A tool
    // whose plug-in's settings or storage could not be written while it ran ends as an error that
    // says so.
    rt::Task<ToolOutcome> runTool(std::string name, SessionID session, std::map<std::string, JSONValue> arguments);
    // Quits: posts "applicationWillTerminate" on the kit's default notification centre, unloads
    // every plug-in, lets the terminals they closed leave the terminal core (for at most five
    // seconds), leaves the terminal tabs' terminals running there for the next host and saves the
    // workspace. The host serves nothing to plug-ins afterwards; later calls do nothing.
    void shutdown();

    Off registerContribution(Contribution contribution, const std::string& plugin) override;
    std::shared_ptr<WorkspaceAccess> workspace() override;
    std::optional<SettingValue> setting(const std::string& plugin, const std::string& key) override;
    Off observeSettings(const std::string& plugin, std::function<void(const std::string& key)> handler) override;
    std::optional<Data> storedValue(const std::string& plugin, const std::string& key) override;
    std::optional<std::string> store(const std::optional<Data>& data, const std::string& plugin,
                                     const std::string& key) override;
    std::optional<std::string> storeParts(StoredParts parts, const std::string& plugin, const std::string& key) override;
    void whenStored(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done) override;
    void log(const std::string& plugin, const std::string& event, const std::string& message) override;
    // A terminal of the terminal core; without one, a terminal that ends at once with status 127.
    std::shared_ptr<TerminalBackend> makeTerminal(const TerminalSource& source) override;
    std::optional<URL> dataFolder(const std::string& plugin) override;
    std::shared_ptr<SessionsAccess> sessions() override;
    std::shared_ptr<PagesAccess> pages() override;
    std::shared_ptr<ProjectsAccess> projects() override;
    std::shared_ptr<ThreadsAccess> threads() override;
    std::shared_ptr<AccountAccess> account() override;
    // Opens the settings on the plug-in's first pane (the first pane of all when it has none).
    void showSettings(const std::string& plugin) override;
    // Samples the engine keeps, asked for while handlers listen (MachineLoadRelay).
    Off observeMachineLoad(std::function<void(const MachineLoadSample&)> handler) override;
    void refreshAppearance() override;
    // No language-model service can be reached here: every call fails with "No model is
    // available." (ModelError::unavailable), and nothing is cached.
    std::shared_ptr<ModelsAccess> models() override;
    // The sound theme's sounds on this computer, with system sounds on; else nothing plays.
    bool playSound(const std::string& name) override;
    void beep() override;
    void notice(const std::string& plugin, const std::string& text) override;

private:
    void start();
    // The theme, the host's scope and terminal tabs, the chrome models and the main window, the
    // machine-load relay, search and timeline, the drafts file, Quick Look's workspace and the
    // opener.
    void startWindowAndRelays();
    // The window's own commands, panels and settings, and the web front when asked for.
    void startFront();
    // A plain terminal tab in the focused pane, starting in the home folder.
    void openTerminalTab();
    void startEngineLink();
    void report(const std::string& event, const std::string& message);
    // The core's live terminal of that name, followed without owning it (an agent session's).
    std::shared_ptr<TerminalBackend> attachTerminal(const std::string& name);
    // A plain tab's terminal: a login shell in the folder under the name, labelled "vexo-tab" with
    // this workspace's file, or the live terminal of that name as it runs. Without a core, a
    // terminal that ends at once.
    TerminalTabs::TabTerminal tabTerminal(const std::string& name, const std::string& folder);
    // Hears the names of the core's terminals labelled for this workspace's tabs while the host
    // follows a running core.
    rt::Off observeTabTerminals(std::function<void(const std::vector<std::string>&)> heard);
    void closeStrayTerminal(const std::string& name);
    std::shared_ptr<CoreTerminal> coreTerminal(TerminalStart plan);
    // A session finished its turn or ended: the inbox gets a `finished` item for its thread.
    void sessionFinished(const SessionInfo& session);
    std::optional<std::uint16_t> enginePort() const;

    HostFolders folders_;
    rt::MainLoop& loop_;
    HostOptions options_;
    std::unique_ptr<HostLog> log_;
    std::shared_ptr<ContributionRegistry> registry_ = std::make_shared<ContributionRegistry>();
    std::shared_ptr<UnsavedChanges> unsaved_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<StorageStore> storage_;
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<Pages> pages_;
    std::shared_ptr<TerminalCore> core_;
    std::shared_ptr<CoreWatch> watch_;
    std::shared_ptr<HostSessions> sessions_;
    std::vector<std::weak_ptr<CoreTerminal>> terminals_;
    std::shared_ptr<HostProjects> projects_;
    std::shared_ptr<HostThreads> threads_ = std::make_shared<HostThreads>();
    // Finished turns take their threads' titles as the list learns them.
    rt::Off finishedTitles_;
    std::shared_ptr<HostAccount> account_;
    std::shared_ptr<EngineLink> engineLink_;
    std::vector<rt::Off> hostTools_;
    rt::Off toolObservation_;
    std::unique_ptr<PluginManager> plugins_;
    std::shared_ptr<HostAppearance> appearance_;
    std::shared_ptr<MachineLoadRelay> machineLoad_;
    std::unique_ptr<HostSearch> search_;
    std::shared_ptr<HostChrome> chrome_;
    std::shared_ptr<MainWindow> mainWindow_;
    // The host's own contributions (its terminal tab type) go through a scope of plug-in "vexo".
    std::shared_ptr<PluginScope> hostScope_;
    std::shared_ptr<TerminalTabs> terminalTabs_;
    std::shared_ptr<WebFront> front_;
    std::vector<rt::Off> windowObservations_;
    std::unique_ptr<sound::SoundPlayer> sounds_;
    bool shutDown_ = false;
};

}  // namespace vexo::host
