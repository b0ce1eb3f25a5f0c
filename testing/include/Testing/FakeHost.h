#pragma once

// An in-memory PluginHost for plug-in tests. It records every call, keeps contributions, settings
// and stored values in memory, answers from what the test scripts, and has helpers that change a
// setting or relay a machine-load sample and fire the observers as the host would.
//
//     testing::FakeHost::Fixture fixture;             // a manual-clock main loop, bound
//     auto host = testing::FakeHost::make();
//     auto scope = host->makeScope("timer");
//     plugin->activate(scope);
//     EXPECT_TRUE(host->registration("timer.panel"));
//
// Sessions are always the scriptable FakeSessions; threads, projects and the account answer with
// the kit's null objects until a test sets FakeThreads, FakeProjects or FakeAccount:
//
//     auto threads = std::make_shared<testing::FakeThreads>();
//     host->threadsService = threads;

#include "Testing/FakeAccount.h"
#include "Testing/FakePages.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeSessions.h"
#include "Testing/FakeStorage.h"
#include "Testing/FakeTerminal.h"
#include "Testing/FakeThreads.h"
#include "Testing/FakeWorkspace.h"

#include "Kit/Host.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Runtime/ObserverList.h"

#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vexo::testing {

class FakeHost : public PluginHost, public std::enable_shared_from_this<FakeHost> {
public:
    // A main loop on a manual clock, bound as the main thread for the fixture's lifetime.
    struct Fixture {
        std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
        rt::MainLoop loop{clock};
        MainThread::Binding binding{loop};
    };

    struct Registration {
        Contribution contribution;
        std::string plugin;
        bool active = true;
    };
    struct Stored {
        std::optional<Data> data;  // nothing: removed, or stored in `parts`
        std::string plugin;
        std::string key;
        StoredParts parts;  // a value stored in parts, kept as its parts
    };
    struct LogLine {
        std::string plugin;
        std::string event;
        std::string message;
    };

    static std::shared_ptr<FakeHost> make() { return std::make_shared<FakeHost>(); }

    // A root scope of this host.
    std::shared_ptr<PluginScope> makeScope(const std::string& pluginID, std::optional<Data> handedOff = std::nullopt);

    // What was called, in order, by requirement name ("registerContribution", "setting" ...).
    std::vector<std::string> calls;

    // Every contribution registered, in order; `active` turns false when its Off runs.
    std::vector<Registration> registrations;
    // Ids of contributions as their Offs ran, in that order.
    std::vector<std::string> unregistered;
    // The registration with this id that is still active (valid until the next registration).
    const Registration* registration(const std::string& id) const;
    std::vector<const Registration*> active() const;

    // Settings: the values the host holds, and a helper that changes one and tells the observers.
    std::map<std::pair<std::string, std::string>, SettingValue> settings;
    void changeSetting(const std::string& plugin, const std::string& key, std::optional<SettingValue> value);
    std::size_t settingsObserverCount(const std::string& plugin) const;

    // Storage: what is stored now, and every store call. While `storeFailure` is set, a store
    // changes nothing and answers with it, as a full disk would.
    FakeStorage storage;
    std::vector<Stored> stores;
    std::optional<std::string> storeFailure;

    std::vector<LogLine> logLines;
    std::vector<std::shared_ptr<FakeTerminal>> terminals;
    std::vector<std::string> settingsShown;  // showSettings(plugin:)
    int appearanceRefreshes = 0;

    // Sounds: the name of every playSound, in order, and the beeps. Only the names in
    // `playableSounds` play (answer true), as only the sounds the system has would.
    std::vector<std::string> soundsAsked;
    std::set<std::string> playableSounds;
    int beeps = 0;
    // What the host was asked to tell the person, in order.
    std::vector<std::string> notices;

    // Relays a machine-load sample to every observer.
    void sendMachineLoad(const MachineLoadSample& sample);
    std::size_t machineLoadObserverCount() const { return machineLoad_.size(); }

    // Scripted services and answers; a service left empty gives the kit's default.
    std::shared_ptr<FakeWorkspace> fakeWorkspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeSessions> fakeSessions = std::make_shared<FakeSessions>();
    std::shared_ptr<PagesAccess> pagesService;
    std::shared_ptr<ProjectsAccess> projectsService;
    std::shared_ptr<ThreadsAccess> threadsService;
    std::shared_ptr<ModelsAccess> modelsService;
    std::shared_ptr<AccountAccess> accountService;
    std::optional<std::string> scheme;                      // urlScheme; default "vexo"
    std::map<std::string, URL> dataFolders;                 // per plug-in

    Off registerContribution(Contribution contribution, const std::string& plugin) override;
    std::shared_ptr<WorkspaceAccess> workspace() override;
    std::optional<SettingValue> setting(const std::string& plugin, const std::string& key) override;
    Off observeSettings(const std::string& plugin, std::function<void(const std::string& key)> handler) override;
    std::optional<Data> storedValue(const std::string& plugin, const std::string& key) override;
    std::optional<std::string> store(const std::optional<Data>& data, const std::string& plugin,
                                     const std::string& key) override;
    std::optional<std::string> storeParts(StoredParts parts, const std::string& plugin, const std::string& key) override;
    void log(const std::string& plugin, const std::string& event, const std::string& message) override;
    std::shared_ptr<TerminalBackend> makeTerminal(const TerminalSource& source) override;
    std::optional<URL> dataFolder(const std::string& plugin) override;
    std::shared_ptr<SessionsAccess> sessions() override;
    std::string urlScheme() override;
    void showSettings(const std::string& plugin) override;
    std::shared_ptr<ProjectsAccess> projects() override;
    Off observeMachineLoad(std::function<void(const MachineLoadSample&)> handler) override;
    std::shared_ptr<PagesAccess> pages() override;
    std::shared_ptr<ThreadsAccess> threads() override;
    void refreshAppearance() override;
    std::shared_ptr<ModelsAccess> models() override;
    std::shared_ptr<AccountAccess> account() override;
    bool playSound(const std::string& name) override;
    void beep() override;
    void notice(const std::string& plugin, const std::string& text) override;

private:
    std::map<std::string, rt::ObserverList<const std::string&>> settingsObservers_;
    rt::ObserverList<const MachineLoadSample&> machineLoad_;
};

}  // namespace vexo::testing
