// The host object: PluginHost over the host's own services, and the plug-ins' lifecycle.

#include "Host/Host.h"

#include "Base/UserDefaults.h"
#include "Web/Browser.h"

#include "Sessions/CoreTerminal.h"
#include "Sessions/HostSessions.h"
#include "Storage/SettingsStore.h"
#include "Storage/StorageStore.h"
#include "Services/UnavailableTerminal.h"

#include "DataFolder/UnsavedChanges.h"
#include "Front/WebFront.h"
#include "Window/ThreadSearch.h"
#include "Window/TimelinePanel.h"
#include "Window/WindowCommands.h"
#include "Window/WindowViews.h"

#include "Host/DocumentOpening.h"
#include "Host/FinishedTurns.h"
#include "Host/HostNotifications.h"
#include "Host/HostTools.h"
#include "Host/MCPAnswers.h"

#include "Base/FileIO.h"
#include "Base/TranscriptFolder.h"
#include "Base/UserDefaults.h"
#include "Base/UserFolders.h"
#include "Kit/Drafts.h"
#include "Kit/NotificationCenter.h"
#include "Kit/Notify.h"
#include "Kit/PastedImages.h"
#include "Kit/PluginScope.h"
#include "Kit/QuickLook.h"
#include "Kit/MainThread.h"
#include "Runtime/Gate.h"
#include "Sound/SoundPlayer.h"

#include "UI/Services/Opener.h"

#include <algorithm>
#include <charconv>

namespace vexo::host {

namespace {

// A turn of the main loop this long is one a person notices: the page and every agent wait.
constexpr rt::Clock::Duration stallThreshold = std::chrono::milliseconds(250);

// The turn from which a stall is written down: VEXO_STALL_MS milliseconds when the environment
// names a whole number of at least 1 (a benchmark wants the shorter turns too), else the default.
rt::Clock::Duration stallThresholdOf(const base::Environment& environment) {
    auto found = environment.find("VEXO_STALL_MS");
    if (found == environment.end()) return stallThreshold;
    const std::string& text = found->second;
    int milliseconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    // The whole text must be the number: "40" gives 40 ms, while "40ms" stops before the end, an
    // empty text doesn't parse, and "0" or "-5" is below 1, so those four fall back to 250 ms. So
    // does a number too large for an int.
    if (error != std::errc() || end != text.data() + text.size() || milliseconds < 1) return stallThreshold;
    return std::chrono::milliseconds(milliseconds);
}

// The label of a plain tab's terminal in the core: its value names the workspace whose tab it is,
// as a core may serve the hosts of several data folders.
constexpr std::string_view kTabLabel = "vexo-tab";

// Made absolute and normalized, so that one workspace gives one label however its folder was
// spelled: "./d" seen from /home/a becomes /home/a/d. Links aren't resolved, so a folder reached
// through a symbolic link counts as another owner. tabTerminal writes this value and
// observeTabTerminals compares against it, so a change here would leave terminals that already run
// unrecognized.
std::string tabOwner(const HostFolders& folders) {
    std::error_code error;
    std::filesystem::path file = std::filesystem::absolute(folders.workspace(), error);
    return (error ? folders.workspace() : file).lexically_normal().string();
}

// The answer to the engine when the host can no longer be locked: a request still gets a reply
// instead of being dropped.
rt::Task<MCPAnswer> quitting() { co_return MCPAnswer{"503 Service Unavailable", std::nullopt}; }

rt::Task<std::vector<SearchGroup>> noSearchResults() { co_return std::vector<SearchGroup>{}; }

rt::Task<std::vector<TimelineLine>> noTimeline() { co_return std::vector<TimelineLine>{}; }

// A tool error rather than an unknown tool, so the agent learns that the tool exists and why it
// did not run.
rt::Task<ToolOutcome> quittingTool() {
    co_return ToolOutcome{ToolOutcome::Status::toolError, "The app is quitting, so the tool didn't run."};
}

// A tool whose writes to its plug-in's settings or storage failed while it ran has not kept what
// it says it did: the agent hears so, as an error. Its answer waits for the writes it made.
// A one-shot command ends right after the tool: nothing is kept for a next change then.
rt::Task<ToolOutcome> toldWhatWasNotSaved(rt::Task<ToolOutcome> running, std::shared_ptr<UnsavedChanges> unsaved,
                                          std::string plugin, std::uint64_t failuresBefore, bool oneShot,
                                          std::function<void(std::function<void()>)> whenWritten) {
    ToolOutcome outcome = co_await std::move(running);
    // Shared with the callback, which may be called after this coroutine has ended; a gate in the
    // frame would be gone by then.
    auto written = std::make_shared<rt::Gate>(MainThread::loop());
    whenWritten([written] { written->open(); });
    // The writes must have been tried before the failures are counted, or a failure still on its
    // way would be missed. The limit of a day keeps the wait finite.
    co_await written->wait(std::chrono::hours(24));
    // Comparing with the count from before the call keeps older failures of the same plug-in from
    // being blamed on this tool: 3 before and 3 after passes the outcome through, 3 before and 4
    // after turns it into an error.
    if (outcome.status == ToolOutcome::Status::unknownTool || unsaved->failures(plugin) == failuresBefore) co_return outcome;
    const std::string reason = unsaved->reason(plugin).value_or("a write failed");
    outcome.status = ToolOutcome::Status::toolError;
    // The tool's own text stays in front. With "Done" and the reason "disk full" a running
    // application answers "Done", a blank line, then "But what it changed couldn't be saved: disk
    // full. VEXO keeps it for now and saves it with the next change."
    outcome.text += (outcome.text.empty() ? "" : "\n\n") + std::string("But what it changed couldn't be saved: ") +
                    reason +
                    (oneShot ? ", and it is lost as this command ends." : ". VEXO keeps it for now and saves it with the next change.");
    co_return outcome;
}

// Resumes a thread that a tab opened for: its agent and, when not given, its folder come from the
// shared thread list (Claude Code when the thread is not listed). Without a folder nothing starts:
// an agent resumed elsewhere would not find its conversation. Nor does a Claude Code thread without
// a transcript: it has not begun, and whoever opened it starts it with its first message and the
// mode and model chosen for it (an empty session here would take that start's place).
void resumeThread(rt::MainLoop& loop, SessionsAccess& sessions, ThreadsAccess& threads, const SessionID& thread,
                  std::optional<std::string> folder, const std::optional<std::string>& title,
                  const std::filesystem::path& claudeHome,
                  const std::function<void(const std::string&, const std::string&)>& report) {
    // Kept in a local, as the iterator found next points into it and is read again further down.
    std::vector<ThreadSummary> listed = threads.all();
    auto summary = std::ranges::find_if(listed, [&](const ThreadSummary& t) { return t.id == thread.rawValue; });
    // A folder given by the caller wins over the one in the thread list.
    if (!folder && summary != listed.end()) folder = summary->folder;
    if (!folder) {
        report("thread.resume.skipped", thread.rawValue + ": its folder isn't known");
        return;
    }
    const std::string agent = summary != listed.end() ? summary->agent : std::string(kClaudeAgent);
    if (agent == kClaudeAgent) {
        std::optional<std::filesystem::path> transcript = base::transcriptPath(thread.rawValue, *folder, claudeHome);
        std::error_code error;
        // The check that takes an error code answers false when the path can't be examined, so an
        // unreadable transcript is treated like one that isn't there and nothing starts.
        if (!transcript || !std::filesystem::exists(*transcript, error)) {
            report("thread.resume.skipped", thread.rawValue + ": it has no transcript yet");
            return;
        }
    }
    // The values go in by position, so a field added to or moved within AgentStart needs this line
    // checked too. The title is the one optional passed on here; the rest stay unset.
    AgentStart start{agent, thread, *folder, std::nullopt, std::nullopt, title, std::nullopt, std::nullopt};
    // The start runs on the loop after this function has returned. The callback therefore holds
    // copies of the report function and the thread's id, as the references may be gone by then. A
    // cancelled start is not reported as a failure; other standard exceptions are logged.
    rt::spawn(loop, sessions.start(std::move(start)), {}, [report, id = thread.rawValue](std::exception_ptr error) {
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const rt::CancelledError&) {
        } catch (const std::exception& failure) {
            report("thread.resume.failed", id + ": " + failure.what());
        }
    });
}


// Opens the gate once the account's check has settled.
Off openWhenSettled(HostAccount& account, rt::Gate& settled) {
    // Both the account and the gate are held by reference, so the caller must keep them alive
    // until it has called the returned Off.
    return account.observe([&account, &settled] {
        if (!account.state().as<SignInState::Checking>()) settled.open();
    });
}

// Tools read the account: a call that comes while its check runs (just after a start or a sign-in)
// waits until the check has settled, as long as a check may take, so it never answers "Not signed
// in" for an account that is signed in.
rt::Task<ToolOutcome> afterTheAccountCheck(rt::MainLoop& loop, std::shared_ptr<HostAccount> account,
                                           rt::Task<ToolOutcome> run) {
    // Without an account, or with its check already settled, the tool goes ahead at once.
    if (account && account->state().as<SignInState::Checking>()) {
        rt::Gate settled{loop};
        Off observing = openWhenSettled(*account, settled);
        co_await settled.wait(std::chrono::seconds(60));
        // Ends the observation before the gate goes out of scope at the end of this block; the
        // callback would otherwise reach a gate that no longer exists.
        observing();
    }
    co_return co_await std::move(run);
}

}  // namespace

// Construction and start are two steps, as weak_from_this() gives an empty pointer until a
// shared_ptr owns the host. Started from the constructor, the callbacks made in start() would find
// no host.
std::shared_ptr<Host> Host::make(HostFolders folders, rt::MainLoop& loop, HostOptions options) {
    auto host = std::make_shared<Host>(Key{}, std::move(folders), loop, std::move(options));
    host->start();
    return host;
}

// The log is opened here, before start(), so that what start() reports has somewhere to go. Its
// path is read from the member, as the parameter has already been moved from.
Host::Host(Key, HostFolders folders, rt::MainLoop& loop, HostOptions options)
    : folders_(std::move(folders)), loop_(loop), options_(std::move(options)),
      log_(std::make_unique<HostLog>(folders_.log, loop.sharedClock())) {}

Host::~Host() = default;

// Builds the services in the order they need one another: the stores first, then pages, workspace,
// core and sessions, then projects, account and tools, and last the plug-in manager and the
// window. Callbacks handed out early look up members that are made later, so they read them
// through the host when called, and several check for null. Moving a step means checking which
// callbacks can run before it.
void Host::start() {
    // The services are owned by the host, so a callback holding a strong pointer to it would form
    // a cycle and the host would not be destroyed. With a weak one, a callback that comes late
    // finds nothing and gives a harmless answer.
    std::weak_ptr<Host> weak = weak_from_this();
    auto reporter = [weak](const std::string& event, const std::string& message) {
        if (auto self = weak.lock()) self->report(event, message);
    };
    // A turn of the main loop long enough for a person to notice is written down with what held it.
    loop_.onStall(stallThresholdOf(options_.environment), [weak](rt::Clock::Duration held, std::string_view doing) {
        if (auto self = weak.lock())
            self->report("mainloop.stall", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(held).count()) +
                                               " ms in " + std::string(doing));
    });
    // Made before the function below, which copies this pointer; made after it, the stores would
    // report to a null one. runTool reads the same object to learn whether a tool's writes failed.
    unsaved_ = std::make_shared<UnsavedChanges>(reporter);
    // Makes the callback for one store. The kind travels with each outcome, so a plug-in's
    // settings and its storage are told apart.
    auto written = [unsaved = unsaved_](std::string kind) {
        return [unsaved, kind](const std::string& plugin, const std::optional<std::string>& failure) {
            unsaved->written(kind, plugin, failure);
        };
    };
    settings_ = std::make_unique<SettingsStore>(folders_.settings(), loop_, reporter, written("settings"));
    storage_ = std::make_unique<StorageStore>(folders_.storage(), loop_, reporter, written("storage"));
    base::UserDefaults::standard().open(folders_.defaults());
    web::Browser::configure({.profile = folders_.webData()});
    // Stays null unless the options ask for sound; playSound and beep check for that.
    if (options_.systemSounds) sounds_ = std::make_unique<sound::SoundPlayer>();
    PastedImages::setFolder(folders_.data / "Pasted");
    pages_ = Pages::make(registry_, reporter);
    Workspace::Services services;
    services.scope = [weak](const std::string& plugin) -> std::shared_ptr<PluginScope> {
        auto self = weak.lock();
        // The host's own scope isn't kept by the plug-in manager, so "vexo" is answered
        // separately. Both that scope and the manager are made after the workspace, which is why
        // they are looked up at call time; until then the answer is null.
        if (self && plugin == "vexo") return self->hostScope_;
        return self && self->plugins_ ? self->plugins_->scope(plugin) : nullptr;
    };
    services.stageShown = [weak] {
        auto self = weak.lock();
        // A host that is gone counts as showing the stage, so showStage isn't called for.
        return !self || self->pages_->current() == PagesID::stage;
    };
    services.showStage = [weak] {
        if (auto self = weak.lock()) self->pages_->show(std::string(PagesID::stage));
    };
    services.log = reporter;
    services.sessionRuns = [weak](const SessionID& id) {
        auto self = weak.lock();
        // The sessions are made after the workspace. A question that comes before they exist is
        // answered with "does not run", as is one about an unknown session; one that has ended
        // doesn't run either.
        std::optional<SessionInfo> session = self && self->sessions_ ? self->sessions_->session(id) : std::nullopt;
        return session && session->activity.state() != SessionActivity::State::ended;
    };
    services.resume = [weak, reporter](const SessionID& thread, const std::optional<std::string>& folder,
                                       const std::optional<std::string>& title) {
        // Until the sessions exist a request to resume is dropped. The Claude home is taken from a
        // fresh launch context, so the transcript is looked for under the same environment that
        // context carries.
        if (auto self = weak.lock(); self && self->sessions_)
            resumeThread(self->loop_, *self->sessions_, *self->threads_, thread, folder, title,
                         self->launchContext().claudeHome(), reporter);
    };
    workspace_ = Workspace::make(registry_, std::move(services), loop_, folders_.workspace());

    // Made even without a core program, with an empty path, so the sessions and the watch have an
    // object to hold. Without an engine the core session is "default"; the engine link may change
    // it later through setSession.
    core_ = std::make_shared<TerminalCore>(TerminalCore::Options{
        options_.coreProgram.value_or(std::filesystem::path()),
        options_.engine ? options_.engine->coreSession() : std::string("default"), options_.environment});
    // The command is asked for through a function, so a core session changed in the meantime is
    // seen when it is next called. The function holds the core itself and doesn't need the host.
    watch_ = CoreWatch::make(loop_, [core = core_] { return core->connectCommand(); }, reporter);
    if (options_.coreProgram) watch_->start();
    HostSessions::Services sessionServices;
    sessionServices.registry = registry_;
    sessionServices.core = core_;
    sessionServices.watch = watch_;
    sessionServices.context = [weak] {
        auto self = weak.lock();
        return self ? self->launchContext() : LaunchContext{};
    };
    sessionServices.openStage = [weak](const SessionID& id, const std::optional<std::string>& title) {
        auto self = weak.lock();
        if (!self) return;
        // The sessions may still be null here, as this can be called while HostSessions::make is
        // running. The tab then opens without a folder.
        std::optional<SessionInfo> session = self->sessions_ ? self->sessions_->session(id) : std::nullopt;
        self->workspace_->openSession(id, title, session ? session->folder : std::nullopt);
    };
    sessionServices.showStage = [weak](const SessionID& id) {
        auto self = weak.lock();
        // False tells the caller that the workspace had no such session to show; the inbox is
        // marked as seen just when the session did come into view.
        if (!self || !self->workspace_->showSession(id)) return false;
        Inbox::shared()->seen({id.rawValue});
        return true;
    };
    sessionServices.finished = [weak](const SessionInfo& session) {
        if (auto self = weak.lock()) self->sessionFinished(session);
    };
    sessionServices.log = reporter;
    sessions_ = HostSessions::make(loop_, std::move(sessionServices));
    // A thread may get its title after its turn has finished, so the inbox items are renamed when
    // the thread list changes. The Off is kept for shutdown, which ends this before the plug-ins
    // go.
    finishedTitles_ = threads_->observe([weak] {
        if (auto self = weak.lock()) retitleFinishedTurns(*Inbox::shared(), self->threads_->all());
    });

    HostProjects::Services projectServices;
    projectServices.setting = [weak](const std::string& key) -> std::optional<SettingValue> {
        auto self = weak.lock();
        return self ? self->settings_->value("vexo", key) : std::nullopt;
    };
    projectServices.setSetting = [weak](const std::string& key, std::optional<SettingValue> value) {
        if (auto self = weak.lock()) self->settings_->set("vexo", key, std::move(value));
    };
    projectServices.observeSettings = [weak](std::function<void(const std::string&)> handler) -> Off {
        auto self = weak.lock();
        // An Off that does nothing rather than an empty one, so the caller can call what it gets
        // without checking it.
        return self ? self->settings_->observe("vexo", std::move(handler)) : Off([] {});
    };
    projectServices.load = [weak]() -> std::optional<Data> {
        auto self = weak.lock();
        return self ? self->storage_->value("vexo", "projects") : std::nullopt;
    };
    projectServices.save = [weak](const Data& data) {
        if (auto self = weak.lock()) self->storage_->store(data, "vexo", "projects");
    };
    HostAccount::Services accountServices;
    // These two are copied from the project services and so must come before those are moved into
    // HostProjects::make below; taken afterwards they would be moved-from functions.
    accountServices.setting = projectServices.setting;
    accountServices.observeSettings = projectServices.observeSettings;
    projects_ = HostProjects::make(loop_, std::move(projectServices));

    // The Keychain folder is the data folder, the same one that `keychain set` saves to on the
    // command line, so both see the same items.
    accountServices.keychainFolder = folders_.data;
    accountServices.log = reporter;
    account_ = HostAccount::make(loop_, std::move(accountServices));

    // A notification is also shown in the page, as the desktop shows its banner.
    NotificationRelay::shared()->setCenter(std::make_shared<HostNotifications>(
        options_.desktopNotifications ? std::make_unique<notify::DesktopNotifier>() : nullptr, reporter,
        [weak, poster = loop_.poster()](const std::string& title, const std::string& body) {
            // The notice is posted to the loop instead of shown from here, and the host is looked
            // up again when the post runs. An empty body leaves the title alone: "Build" with no
            // body shows "Build", with "3 errors" it shows both on two lines. The window is made
            // later than this relay, hence the check for null.
            poster.post([weak, text = body.empty() ? title : title + "\n" + body] {
                auto self = weak.lock();
                if (self && self->mainWindow_) self->mainWindow_->showNotice(text);
            });
        }));

    HostToolServices toolServices;
    toolServices.sessions = [weak]() -> std::shared_ptr<SessionsAccess> {
        auto self = weak.lock();
        return self ? self->sessions_ : nullptr;
    };
    toolServices.projects = [weak]() -> std::shared_ptr<ProjectsAccess> {
        auto self = weak.lock();
        return self ? self->projects_ : nullptr;
    };
    toolServices.workspace = [weak]() -> std::shared_ptr<Workspace> {
        auto self = weak.lock();
        return self ? self->workspace_ : nullptr;
    };
    // The returned Offs are kept so that shutdown can take the host's tools out of the registry
    // again.
    hostTools_ = registerHostTools(*registry_, std::move(toolServices));

    PluginManager::Services pluginServices;
    pluginServices.makeScope = [weak](const std::string& id, std::optional<Data> handedOff) {
        return PluginScope::make(id, weak.lock(), std::move(handedOff));
    };
    pluginServices.willUnload = [weak](const std::string&) {
        // View states are captured while the plug-in is still loaded, since its views can no
        // longer be asked once it is gone.
        if (auto self = weak.lock()) self->workspace_->captureViewStates();
    };
    pluginServices.log = [weak](const std::string& plugin, const std::string& event, const std::string& message) {
        if (auto self = weak.lock()) self->log(plugin, event, message);
    };
    // Making the manager loads nothing; loadPlugins does that, and `sign-in` on the command line
    // leaves it out.
    plugins_ = std::make_unique<PluginManager>(std::move(pluginServices));
    // Needs the workspace, pages, threads and settings made above.
    startWindowAndRelays();
    report("host.start", "data in " + folders_.data.string() + ", plug-ins from " + folders_.plugins.string());
}

// The second half of start(). The host's scope comes first, because the terminal tabs and the
// window's panels and commands are registered through it; the chrome and the search come before
// the window that uses them, and the front comes last.
void Host::startWindowAndRelays() {
    std::weak_ptr<Host> weak = weak_from_this();
    auto reporter = [weak](const std::string& event, const std::string& message) {
        if (auto self = weak.lock()) self->report(event, message);
    };
    HostAppearance::Services appearanceServices;
    appearanceServices.registry = registry_;
    appearanceServices.setting = [weak](const std::string& key) -> std::optional<SettingValue> {
        auto self = weak.lock();
        return self ? self->settings_->value("vexo", key) : std::nullopt;
    };
    appearanceServices.observeSettings = [weak](std::function<void(const std::string&)> handler) -> Off {
        auto self = weak.lock();
        return self ? self->settings_->observe("vexo", std::move(handler)) : Off([] {});
    };
    appearanceServices.log = reporter;
    // Reads the host's own settings under "vexo", the same place the window writes to through its
    // setSetting.
    appearance_ = HostAppearance::make(loop_, std::move(appearanceServices));

    // Not owning: the scope lives inside the host, which outlives it.
    hostScope_ = PluginScope::make("vexo", std::shared_ptr<PluginHost>(std::shared_ptr<PluginHost>(), this), std::nullopt);
    TerminalTabs::Services terminalServices;
    terminalServices.tabTerminal = [weak](const std::string& name, const std::string& folder) {
        auto self = weak.lock();
        return self ? self->tabTerminal(name, folder) : TerminalTabs::TabTerminal{};
    };
    terminalServices.observeCore = [weak](std::function<void(const std::vector<std::string>&)> heard) -> rt::Off {
        auto self = weak.lock();
        return self ? self->observeTabTerminals(std::move(heard)) : rt::Off();
    };
    terminalServices.closeTerminal = [weak](const std::string& name) {
        if (auto self = weak.lock()) self->closeStrayTerminal(name);
    };
    terminalServices.attachTerminal = [weak](const std::string& name) -> std::shared_ptr<TerminalBackend> {
        auto self = weak.lock();
        return self ? self->attachTerminal(name) : nullptr;
    };
    // The workspace is passed as an owning pointer, not looked up through the host as in the
    // callbacks above, because it is already made and stays the same for the host's life.
    terminalServices.workspace = workspace_;
    terminalTabs_ = TerminalTabs::make(*hostScope_, std::move(terminalServices));

    HostChrome::Services chromeServices;
    chromeServices.registry = registry_;
    chromeServices.workspace = workspace_;
    chromeServices.pages = pages_;
    chromeServices.newTerminal = [weak] {
        if (auto self = weak.lock()) self->openTerminalTab();
    };
    chrome_ = HostChrome::make(std::move(chromeServices));

    MachineLoadRelay::Services loadServices;
    loadServices.port = [weak]() -> std::optional<std::uint16_t> {
        // The port is asked for at each call instead of being copied once: at this point the
        // engine link has not been started, and the engine may come, go or change its port later.
        auto self = weak.lock();
        return self ? self->enginePort() : std::nullopt;
    };
    loadServices.log = reporter;
    machineLoad_ = MachineLoadRelay::make(loop_, std::move(loadServices));
    // Made before the window, as the search and timeline callbacks below use it without checking
    // for null.
    search_ = std::make_unique<HostSearch>(registry_, reporter);

    MainWindow::Services windowServices;
    windowServices.registry = registry_;
    windowServices.workspace = workspace_;
    windowServices.chrome = chrome_;
    windowServices.pages = pages_;
    windowServices.threads = threads_;
    windowServices.search = [weak](std::string query) -> rt::Task<std::vector<SearchGroup>> {
        auto self = weak.lock();
        // A host that is gone answers with an empty result, so the caller still gets a task it can
        // await.
        if (!self) return noSearchResults();
        return self->search_->search(std::move(query));
    };
    windowServices.timeline = [weak](Date since) -> rt::Task<std::vector<TimelineLine>> {
        auto self = weak.lock();
        if (!self) return noTimeline();
        return self->search_->timeline(since);
    };
    windowServices.setting = [weak](const std::string& key) -> std::optional<SettingValue> {
        auto self = weak.lock();
        return self ? self->settings_->value("vexo", key) : std::nullopt;
    };
    windowServices.setSetting = [weak](const std::string& key, std::optional<SettingValue> value) {
        if (auto self = weak.lock()) self->settings_->set("vexo", key, std::move(value));
    };
    windowServices.observeSettings = [weak](std::function<void(const std::string&)> handler) -> Off {
        auto self = weak.lock();
        return self ? self->settings_->observe("vexo", std::move(handler)) : Off([] {});
    };
    windowServices.log = reporter;
    mainWindow_ = MainWindow::make(loop_, std::move(windowServices));
    // Must follow the window: startFront reads the window's services straight away, and its web
    // callbacks use the window's state.
    startFront();

    // Drafts, like the quick look, is one object for the process, so it has to be pointed at this
    // host's data. shutdown() saves what is pending in it.
    Drafts::shared()->open(URL::fileURL(folders_.drafts().string()), reporter);
    QuickLook::shared().setWorkspace(workspace_);
    // The opener is replaced just for a host that may start programs on the desktop; shutdown()
    // clears it under the same condition, so the two must change together.
    if (options_.systemOpener) ui::Opener::setShared(std::make_shared<ui::Opener>(ui::Opener::systemPrograms(loop_)));
}

void Host::openTerminalTab() {
    std::string home;
    try {
        home = base::homeFolder().string();
    } catch (const std::exception&) {
        // With no home folder to be found the shell starts in the root folder, so the person still
        // gets a terminal.
        home = "/";
    }
    workspace_->openTab(std::string(TerminalTabs::type), TerminalTabs::state(home), TabPlacement::focusedPane);
    // The panes are the stage's: shown, so the new terminal is in view from any page.
    pages_->show(std::string(PagesID::stage));
}

// The commands, panels and settings panes are registered for one-shot hosts too, since they don't
// depend on the web front. The part after the early return is for a host that serves the
// workbench.
void Host::startFront() {
    std::weak_ptr<Host> weak = weak_from_this();
    auto reporter = [weak](const std::string& event, const std::string& message) {
        if (auto self = weak.lock()) self->report(event, message);
    };
    // The lambdas below capture this by value. Although the name is a reference, that copies the
    // services, so the panels hold their own and don't rely on it.
    const WindowServices& window = mainWindow_->windowServices();
    registerWindowCommands(*hostScope_, window, [weak] {
        if (auto self = weak.lock()) self->openTerminalTab();
    });
    // "All Threads": the shared list of every plug-in's threads, apart from the threads plug-in's own panel.
    hostScope_->sidebarPanel("threads", SidebarSide::left, "All Threads", "bubble.left", -100,
                             PluginView([window] { return ui::View(ThreadsPanel{window}); }));
    registerThreadSearch(*hostScope_, threads_, workspace_);
    hostScope_->sidebarPanel("timeline", SidebarSide::left, "Timeline", "clock", -90,
                             PluginView([window] { return ui::View(TimelinePanel{window}); }));
    hostScope_->settingsPane("general", std::string("General"), -100,
                             [window] { return ui::View(GeneralSettingsView{window}); });
    hostScope_->settingsPane("account", std::string("Account"), -90,
                             [window] { return ui::View(AccountSettingsView(window)); });
    // This asks whether a port was given, not whether it is other than zero: the running
    // application passes 0 when no --port is named, and still gets its front.
    if (!options_.webFront) return;
    WebFront::Services services;
    services.command = [weak, reporter](const KeyBinding& key) {
        auto self = weak.lock();
        // True means a command was bound to the key and run; a host that is gone answers false.
        return self && runCommandForKey(*self->registry_, key, reporter);
    };
    services.boundKeys = [weak] {
        auto self = weak.lock();
        return self ? boundKeys(*self->registry_) : std::vector<std::string>();
    };
    services.dropFolder = folders_.data / "Dropped";
    services.log = reporter;
    // A page opened afresh (a reload, a new tab) finds no palette, search or inbox left open from
    // before: they close as they do when the window loses the keyboard. The settings stay.
    services.opened = [state = window.state](const std::string& shown) {
        const WindowState::Overlay overlay = state->overlay.peek();
        if (shown == MainWindow::identifier && overlay != WindowState::Overlay::settings) state->overlay.set(WindowState::Overlay::none);
    };
    // The address file is what a second `vexo --open` on the same data folder reads to show this
    // workbench, so its name and place must match those in CommandLine.cpp.
    front_ = WebFront::make(loop_, std::move(services),
                            WebFront::Options{.port = *options_.webFront, .addressFile = folders_.data / "front.json"});
    // The keys are told as changed just for contributions that are commands, as other kinds can't
    // change a binding. The Off goes into windowObservations_, which shutdown empties before the
    // plug-ins are unloaded.
    windowObservations_.push_back(registry_->observe([weak](const ContributionRegistry::Entry& entry, ContributionRegistry::Change) {
        auto self = weak.lock();
        if (self && self->front_ && entry.contribution.kind() == ContributionKind::commands) self->front_->keysChanged();
    }));
}

// Called from loadPlugins and needs options_.engine to be set, as its socket is read without a
// check. The callbacks find the host anew at each call, since the engine can send a request while
// the host is going away.
void Host::startEngineLink() {
    std::weak_ptr<Host> weak = weak_from_this();
    EngineLink::Services services;
    services.tools = [weak] {
        auto self = weak.lock();
        return self ? toolList(*self->registry_) : base::Json(base::JsonArray{});
    };
    services.initialize = [] { return initializeResult("2025-06-18"); };
    services.answer = [weak](std::string body, SessionID session) -> rt::Task<MCPAnswer> {
        auto self = weak.lock();
        if (!self) return quitting();
        return answerMCP(std::move(body), std::move(session), *self->registry_,
                         [weak](std::string name, SessionID caller, std::map<std::string, JSONValue> arguments) {
                             // The tool call comes later than the request, so the host is locked
                             // again: it may have been released in between, and the agent then
                             // gets an error instead of silence.
                             auto host = weak.lock();
                             if (!host) return quittingTool();
                             return host->runTool(std::move(name), std::move(caller), std::move(arguments));
                         });
    };
    services.connected = [weak](const EngineLink::Engine& engine) {
        auto self = weak.lock();
        // The port goes out first, before the question about the core session, whose early return
        // would skip it. The command line keeps it in the data folder's lock.
        if (self && self->options_.engineLinked) self->options_.engineLinked(engine.mcpPort);
        if (!self || engine.core.empty() || engine.core == self->core_->session()) return;
        // The engine serves another core session than the host assumed: follow that one.
        self->core_->setSession(engine.core);
        // The watch is connected to the old session, so it is stopped and started to take the
        // command for the new one. Without a core program it was not started, and stays so.
        if (self->options_.coreProgram) {
            self->watch_->stop();
            self->watch_->start();
        }
    };
    services.disconnected = [weak] {
        // An empty port tells the command line's lock that the engine is no longer linked, so an
        // old port doesn't stay recorded there.
        if (auto self = weak.lock(); self && self->options_.engineLinked) self->options_.engineLinked(std::nullopt);
    };
    services.log = [weak](const std::string& event, const std::string& message) {
        if (auto self = weak.lock()) self->report(event, message);
    };
    engineLink_ = EngineLink::make(loop_, options_.engine->socket(), std::move(services));
    // Keeps the engine's list of tools up to date after the first hello. The Off is separate from
    // the window's observations but is ended at the same stage of shutdown.
    toolObservation_ = registry_->observe([weak](const ContributionRegistry::Entry& entry, ContributionRegistry::Change) {
        auto self = weak.lock();
        if (self && self->engineLink_ && entry.contribution.kind() == ContributionKind::mcpTools)
            self->engineLink_->toolsChanged();
    });
    engineLink_->start();
}

// A live link is asked first. A link that reports port 0 counts as having none, and the port file
// is read instead.
std::optional<std::uint16_t> Host::enginePort() const {
    if (engineLink_ && engineLink_->engine() && engineLink_->engine()->mcpPort != 0)
        return engineLink_->engine()->mcpPort;
    if (!options_.engine) return std::nullopt;
    // Not linked (yet): the port the engine last wrote.
    try {
        std::string text = base::readTextFile(options_.engine->portFile());
        std::uint16_t port = 0;
        auto begin = text.data() + text.find_first_not_of(" \t\r\n");
        if (begin > text.data() + text.size()) return std::nullopt;
        auto [end, error] = std::from_chars(begin, text.data() + text.size(), port);
        // A number that doesn't fit 16 bits, such as 70000, is refused, and so is 0. What follows
        // the digits is ignored, so a file with "4711" and a line break gives 4711.
        if (error != std::errc() || port == 0) return std::nullopt;
        return port;
    } catch (const std::exception&) {
        // A port file that can't be read means no port is known, not a failure of the caller: the
        // engine may simply not have run yet.
        return std::nullopt;
    }
}

// Put together anew at each call, so a changed setting or engine port counts for the next start
// without anything being told.
LaunchContext Host::launchContext() {
    LaunchContext context;
    if (std::optional<SettingValue> program = settings_->value("vexo", "vexo.agents.claude"))
        if (std::optional<std::string> text = program->asString(); text && !text->empty()) context.claudeProgram = *text;
    context.enginePort = enginePort();
    context.agentFiles = folders_.data / "Agents";
    if (options_.engine) context.engineHome = options_.engine->home;
    context.coreProgram = options_.coreProgram;
    context.environment = options_.environment;
    return context;
}

void Host::sessionFinished(const SessionInfo& session) {
    // The whole thread list goes along, as a title there is preferred to the session's own.
    Inbox::shared()->add(finishedTurnItem(session, threads_->all(), loop_.clock().wallNow()));
}

void Host::report(const std::string& event, const std::string& message) { log_->write("vexo", event, message); }

void Host::loadPlugins() {
    // Loaded before the engine link starts. A second call loads the folder again but keeps the
    // link that exists.
    plugins_->loadFolder(folders_.plugins);
    // The engine hears of the plug-ins' tools in the hello itself.
    if (options_.engine && !engineLink_) startEngineLink();
}

std::optional<std::string> Host::setSetting(const std::string& plugin, const std::string& key,
                                            std::optional<SettingValue> value) {
    return settings_->set(plugin, key, std::move(value));
}

std::vector<std::filesystem::path> Host::openDocuments(const std::vector<std::filesystem::path>& files) {
    // After the shutdown no type can open anything, so the files come back as unopened. The
    // callback below may hold a plain `this`, as DocumentOpening::open calls it just while it
    // runs.
    if (shutDown_) return files;
    return DocumentOpening::open(*registry_, files, [this](const std::string& type, const std::string& message) {
        report("document.open.failed", type + ": " + message);
    });
}

rt::Task<ToolOutcome> Host::runTool(std::string name, SessionID session, std::map<std::string, JSONValue> arguments) {
    // Looked up before the name is moved into the call below. An unknown tool gives an empty
    // plug-in name; toldWhatWasNotSaved then passes its outcome on without looking at the
    // failures.
    ContributionRegistry::EntryRef entry = registry_->tool(name);
    std::string plugin = entry ? entry->plugin : std::string();
    // Counted before the tool starts, so that failures from then on can be told from older ones.
    const std::uint64_t failuresBefore = unsaved_->failures(plugin);
    // Calls back once the plug-in's settings and then its storage have been written, one after the
    // other. If the host goes in between, it calls back at once, as the tool's answer waits on
    // this and would otherwise hang.
    auto whenWritten = [weak = weak_from_this(), plugin](std::function<void()> done) {
        auto self = weak.lock();
        if (!self) return done();
        self->settings_->files().whenWritten(plugin, [weak, plugin, done = std::move(done)] {
            auto self = weak.lock();
            if (!self) return done();
            self->storage_->files().whenWritten(plugin, done);
        });
    };
    // From the inside out: the tool runs after the account's check, and its outcome is looked over
    // for failed writes last. Turned round, the writes would be awaited before the tool had made
    // them.
    return toldWhatWasNotSaved(
        afterTheAccountCheck(loop_, account_,
                             host::runTool(*registry_, *workspace_, std::move(name), std::move(session), std::move(arguments))),
        unsaved_, plugin, failuresBefore, options_.oneShot, std::move(whenWritten));
}

void Host::shutdown() {
    if (shutDown_) return;
    // Set before the work, so a call that comes back here from a callback during the shutdown does
    // nothing, and a second call is harmless.
    shutDown_ = true;
    // While every plug-in is still there: the last chance to save what they keep. A failing
    // observer does not stop the quit.
    try {
        NotificationCenter::defaultCenter()->post(Notification{"applicationWillTerminate", this});
    } catch (const std::exception& error) {
        report("host.willTerminate.failed", error.what());
    }
    // The engine goes first, so no new tool call arrives while the plug-ins that answer it are
    // being unloaded. With the observers below ended as well, the many contributions removed by
    // unloading don't send a change to the engine and the pages one by one.
    if (engineLink_) engineLink_->stop();
    // The member is emptied before its Off is called, so the Off can't be run twice through it.
    if (finishedTitles_) std::exchange(finishedTitles_, {})();
    if (toolObservation_) std::exchange(toolObservation_, {})();
    for (rt::Off& off : windowObservations_) off();
    windowObservations_.clear();
    if (front_) front_->stop();
    watch_->stop();
    machineLoad_->stop();
    // The plug-ins go before the host's own scope, as willUnload captures the view states through
    // the workspace while the host's parts still stand.
    plugins_->unloadAll();
    hostScope_->dispose();
    // The terminal tabs let their terminals go, to run on for the next host; the plug-ins' scopes
    // closed theirs: they leave the core before the host goes. One closed while it started goes
    // once its start is answered: a start and a removal, each bounded by the core's own limit, and
    // seconds each on a busy machine.
    auto settled = [this] {
        // A terminal whose weak pointer has expired counts as settled, as nothing is left to wait
        // for. This runs on the loop that the terminals need for their answers, so the wait below
        // must turn the loop and not block it.
        return std::ranges::none_of(terminals_, [](const std::weak_ptr<CoreTerminal>& weak) {
            std::shared_ptr<CoreTerminal> terminal = weak.lock();
            return terminal && terminal->settling();
        });
    };
    // The limit covers one start and one removal: a core timeout of 10 s gives at most 20 s. After
    // that the quit goes on with whatever is still open.
    if (!settled()) loop_.runUntil(settled, 2 * core_->timeout());
    terminals_.clear();
    for (rt::Off& off : hostTools_) off();
    hostTools_.clear();
    // These objects belong to the process and would outlive the host, so its notifications and its
    // workspace are taken out of them.
    NotificationRelay::shared()->setCenter(nullptr);
    QuickLook::shared().setWorkspace(nullptr);
    if (options_.systemOpener) ui::Opener::setShared(nullptr);
    // Unsent text typed in the last half second is written now, not lost; so are changes a full
    // disk kept from being written, if there is room now.
    if (Drafts::shared()->hasPendingSave()) Drafts::shared()->save();
    // The stores are flushed after the plug-ins have been unloaded, so what they wrote on their
    // way out is included. The workspace is saved last, with the view states captured during
    // unloading.
    settings_->flush();
    storage_->flush();
    workspace_->save();
    sounds_.reset();
    report("host.stop", "");
    // Takes the stall reporter off the loop, which the caller goes on turning after this.
    loop_.onStall({}, nullptr);
}

Off Host::registerContribution(Contribution contribution, const std::string& plugin) {
    if (const auto* tool = contribution.as<Contribution::MCPTool>())
        if (auto existing = registry_->tool(tool->name))
            report("mcp.duplicateTool", tool->id + " is called \"" + tool->name + "\" like " +
                                            existing->contribution.id() + ", which keeps answering that name");
    return registry_->add(std::move(contribution), plugin);
}

std::shared_ptr<WorkspaceAccess> Host::workspace() { return workspace_; }

std::optional<SettingValue> Host::setting(const std::string& plugin, const std::string& key) {
    return settings_->value(plugin, key);
}

Off Host::observeSettings(const std::string& plugin, std::function<void(const std::string&)> handler) {
    return settings_->observe(plugin, std::move(handler));
}

std::optional<Data> Host::storedValue(const std::string& plugin, const std::string& key) {
    return storage_->value(plugin, key);
}

std::optional<std::string> Host::store(const std::optional<Data>& data, const std::string& plugin,
                                       const std::string& key) {
    return storage_->store(data, plugin, key);
}

std::optional<std::string> Host::storeParts(StoredParts parts, const std::string& plugin, const std::string& key) {
    return storage_->storeParts(std::move(parts), plugin, key);
}

void Host::whenStored(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done) {
    // Waits on the storage files alone; settings written at the same time are not part of this
    // answer.
    storage_->files().whenSaved(plugin, std::move(done));
}

void Host::log(const std::string& plugin, const std::string& event, const std::string& message) {
    log_->write(plugin, event, message);
}

// Makes a terminal in the core and remembers it for shutdown, which waits for those still starting
// or closing. makeTerminal and tabTerminal both come through here.
std::shared_ptr<CoreTerminal> Host::coreTerminal(TerminalStart plan) {
    CoreTerminal::Services services;
    services.core = core_;
    services.watch = watch_;
    services.log = [weak = weak_from_this()](const std::string& event, const std::string& message) {
        if (auto self = weak.lock()) self->report(event, message);
    };
    std::shared_ptr<CoreTerminal> terminal = CoreTerminal::make(loop_, std::move(services), std::move(plan));
    // The list holds weak pointers, so it doesn't keep a closed terminal alive; entries that have
    // expired are cleared at each new terminal, which keeps the list from growing over a long run.
    std::erase_if(terminals_, [](const std::weak_ptr<CoreTerminal>& weak) { return weak.expired(); });
    terminals_.push_back(terminal);
    return terminal;
}

std::shared_ptr<TerminalBackend> Host::makeTerminal(const TerminalSource& source) {
    if (options_.coreProgram) return coreTerminal(terminalStartOf(source));
    // Callers get a terminal object either way and needn't ask whether there is a core. The
    // callback writes the reason to the log.
    return std::make_shared<UnavailableTerminal>(
        loop_, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->report("terminal.unavailable", "this host has no terminal server to run terminals in");
        });
}

TerminalTabs::TabTerminal Host::tabTerminal(const std::string& name, const std::string& folder) {
    const ShellLaunch shell{std::nullopt, folder, {}};
    if (!options_.coreProgram) {
        std::shared_ptr<TerminalBackend> terminal = makeTerminal(shell);
        return {terminal, [terminal] { terminal->close(); }};
    }
    TerminalStart plan = terminalStartOf(shell);
    plan.name = name;
    // The second label is the one observeTabTerminals filters by. Without it this host would not
    // count the terminal among its own after a restart, and another host on the same core could
    // not tell that it isn't its own.
    plan.labels = {{"vexo-terminal", name}, {std::string(kTabLabel), tabOwner(folders_)}};
    std::shared_ptr<CoreTerminal> terminal = coreTerminal(std::move(plan));
    return {terminal, [terminal] { terminal->release(); }};
}

rt::Off Host::observeTabTerminals(std::function<void(const std::vector<std::string>&)> heard) {
    if (!options_.coreProgram) return {};
    auto tell = [weak = weak_from_this(), heard = std::move(heard)] {
        auto self = weak.lock();
        // While the watch isn't following the core its list says nothing about what runs. Passing
        // on an empty list then would look as if the terminals had ended.
        if (!self || !self->watch_->following()) return;
        const std::string owner = tabOwner(self->folders_);
        std::vector<std::string> names;
        for (const CoreWatch::Terminal& terminal : self->watch_->terminals())
            if (auto label = terminal.labels.find(std::string(kTabLabel)); label != terminal.labels.end() && label->second == owner)
                names.push_back(terminal.name);
        heard(names);
    };
    rt::Off observation = watch_->observe(tell);
    // Observed first and told once right after, so the caller learns the present state and no
    // change falls in between. The handler can thus be called before this method has returned its
    // Off.
    tell();
    return observation;
}

void Host::closeStrayTerminal(const std::string& name) {
    // The lambda captures nothing and takes the host and the name as parameters: parameters are
    // copied into the coroutine's frame, while captures would vanish with the lambda when this
    // method returns. The strong pointer keeps the host alive until the core has answered.
    auto close = [](std::shared_ptr<Host> self, std::string name) -> rt::Task<void> {
        rt::Task<base::Json> killing = self->core_->run(CoreVerb::kill, forTerminal(name));
        try {
            co_await std::move(killing);
            // Dropped from the watch's list just after the kill has succeeded, so a terminal that
            // couldn't be closed stays known.
            self->watch_->forget(name);
            self->report("terminal.close", name + ": no tab names it");
        } catch (const CoreError& error) {
            // A terminal that is already gone is what was wanted, so it isn't logged as a failure.
            if (!isGone(error)) self->report("terminal.close.failed", name + ": " + error.what());
        }
    };
    rt::spawn(loop_, close(shared_from_this(), name));
}

std::shared_ptr<TerminalBackend> Host::attachTerminal(const std::string& name) {
    // Null means there is no core to attach to. A terminal attached here isn't added to
    // terminals_, so the wait in shutdown doesn't cover it.
    if (!options_.coreProgram) return nullptr;
    CoreTerminal::Services services;
    services.core = core_;
    services.watch = watch_;
    services.log = [weak = weak_from_this()](const std::string& event, const std::string& message) {
        if (auto self = weak.lock()) self->report(event, message);
    };
    return CoreTerminal::attach(loop_, std::move(services), name);
}

std::optional<URL> Host::dataFolder(const std::string& plugin) {
    return URL::fileURL(folders_.pluginData(plugin).string());
}

std::shared_ptr<SessionsAccess> Host::sessions() { return sessions_; }

std::shared_ptr<PagesAccess> Host::pages() { return pages_; }

std::shared_ptr<ProjectsAccess> Host::projects() { return projects_; }

std::shared_ptr<ThreadsAccess> Host::threads() { return threads_; }

std::shared_ptr<AccountAccess> Host::account() { return account_; }

void Host::showSettings(const std::string& plugin) {
    if (!mainWindow_) return;
    ContributionRegistry::EntryRef first;
    for (const auto& entry : registry_->ofKind(ContributionKind::settingsPanes))
        if (entry->plugin == plugin && (!first || entry->contribution.as<Contribution::SettingsPane>()->order <
                                                      first->contribution.as<Contribution::SettingsPane>()->order))
            first = entry;
    WindowState& state = mainWindow_->state();
    // The pane is chosen before the overlay opens. A plug-in without panes leaves the choice as it
    // was, and the settings open all the same.
    if (first) state.settingsPane.set(first->contribution.id());
    state.overlay.set(WindowState::Overlay::settings);
}

Off Host::observeMachineLoad(std::function<void(const MachineLoadSample&)> handler) {
    return machineLoad_->observe(std::move(handler));
}

void Host::refreshAppearance() { appearance_->refresh(); }

std::shared_ptr<ModelsAccess> Host::models() { return NoModels::shared(); }

// Logged, as a person may not hear them: sounds are off unless the host is told to play them.
bool Host::playSound(const std::string& name) {
    // False when the host has no sound player or the player did not play the sound; the log line
    // tells which name was asked for in both cases.
    bool played = sounds_ && sounds_->play(name);
    report("sound.play", played ? name : name + " (not played)");
    return played;
}

void Host::beep() {
    report("sound.beep", "");
    if (sounds_) sounds_->beep();
}

void Host::notice(const std::string& plugin, const std::string& text) {
    // Logged before the window is looked for, so a notice that can't be shown still leaves a
    // trace.
    report("notice.show", plugin + ": " + text);
    if (mainWindow_) mainWindow_->showNotice(text);
}

}  // namespace vexo::host
