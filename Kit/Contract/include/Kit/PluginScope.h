#pragma once

// The one object a plug-in works through. The host makes a root scope per activated plug-in;
// through it the plug-in registers its contributions, reaches the host's services, and starts
// timers, alarms, observers and tasks. A scope owns everything registered or started through it
// and undoes it when disposed: child scopes first (last created first), then its own clean-ups
// (last added first). Work started on a disposed scope is undone at once.
//
// Held through std::shared_ptr (make() for a root scope, child() for a child); the parent keeps
// its live children, a child refers to its parent weakly. Main thread only; timers, alarms and
// tasks run on the loop bound by MainThread.

#include "Kit/Account.h"
#include "Kit/Contributions.h"
#include "Kit/Export.h"
#include "Kit/Files.h"
#include "Kit/Forward.h"
#include "Kit/Host.h"
#include "Kit/NotificationCenter.h"
#include "Kit/Notify.h"
#include "Kit/PluginSettings.h"
#include "Kit/PluginStorage.h"
#include "Kit/PluginView.h"
#include "Kit/Process.h"
#include "Kit/ProjectSections.h"
#include "Kit/SignOff.h"

#include "Runtime/Task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo {

class VEXO_EXPORT PluginScope : public std::enable_shared_from_this<PluginScope> {
    struct Key {};

public:
    using Cleanup = std::function<void()>;

    // The root scope of a plug-in; the host calls it.
    static std::shared_ptr<PluginScope> make(std::string pluginID, std::shared_ptr<PluginHost> host,
                                             std::optional<Data> handedOff);
    PluginScope(Key, std::string pluginID, std::string path, std::shared_ptr<PluginHost> host,
                std::optional<Data> handedOff, std::shared_ptr<PluginStorage> storage);
    ~PluginScope();
    PluginScope(const PluginScope&) = delete;
    PluginScope& operator=(const PluginScope&) = delete;

    const std::string& pluginID() const { return pluginID_; }
    // The plug-in id for a root scope; the parent's path, "/" and the name for a child.
    const std::string& path() const { return path_; }
    // What the previous instance of the plug-in handed off; nothing for child scopes.
    const std::optional<Data>& handedOff() const { return handedOff_; }
    bool isDisposed() const { return isDisposed_; }
    const std::shared_ptr<PluginHost>& host() const { return host_; }
    // Shared by a root scope and all its descendants.
    const std::shared_ptr<PluginStorage>& storage() const { return storage_; }
    // This scope's own settings reader, made on first read.
    std::shared_ptr<PluginSettings> settings();

    // The plug-in id, "." and the local id, whatever the local id holds.
    std::string qualify(const std::string& id) const;
    // A child scope at path()/name, sharing this scope's storage. Born disposed (and not kept)
    // when this scope is disposed.
    std::shared_ptr<PluginScope> child(const std::string& name);

    // Keeps the clean-up until dispose(); runs it at once when the scope is disposed.
    void onDispose(Cleanup cleanup);
    // Disposes once: the children last-created first, then the clean-ups last-added first, then
    // leaves the parent. Later calls do nothing.
    void dispose();
    // Clean-ups held by this scope and its descendants, each child counting one itself.
    std::int64_t liveCount() const;

    // Registrars. Each qualifies the local id, builds one contribution and registers it with the
    // host, keeping the returned Off until dispose(); on a disposed scope nothing is registered.

    void command(const std::string& id, std::string title, std::optional<KeyBinding> key,
                 std::optional<MenuLocation> menu, std::function<bool()> isEnabled, std::function<void()> run);
    void urlRoute(const std::string& id, std::function<void(const URL&)> open);
    // Extensions are stored lower-cased, in order.
    void documentType(const std::string& id, std::vector<std::string> extensions,
                      std::function<void(const std::vector<URL>&)> open);
    // Placed in the trailing group.
    void toolbarItem(const std::string& id, std::string label, std::int64_t order, PluginView view);
    void toolbarItem(const std::string& id, std::string label, ToolbarPlacement placement, std::int64_t order,
                     PluginView view);
    void appearanceAdjustment(const std::string& id, std::int64_t order, std::function<void(Appearance&)> adjust);
    // On the rail, without route and sidebar.
    void page(const std::string& id, std::string title, std::string symbol, std::int64_t order, PluginView view);
    void page(const std::string& id, std::string title, std::string symbol, std::int64_t order,
              PagePlacement placement, std::function<void(const std::optional<std::string>&)> route, PluginView view);
    void page(const std::string& id, std::string title, std::string symbol, std::int64_t order,
              PagePlacement placement, std::function<void(const std::optional<std::string>&)> route,
              PluginView sidebar, PluginView view);
    void statusItem(const std::string& id, StatusAlignment alignment, std::int64_t order, PluginView view);
    void sidebarPanel(const std::string& id, SidebarSide side, std::string title, std::string symbol,
                      std::int64_t order, PluginView view);
    void tabType(const std::string& id, std::string title, std::string symbol, bool showsInNewTab, bool showsThreads,
                 Contribution::TabView view);
    void tabDecoration(const std::string& id, std::int64_t order,
                       std::function<std::optional<PluginView>(const TabInfo&)> decorate);
    void tabHoverCard(const std::string& id, std::int64_t order,
                      std::function<std::optional<PluginView>(const TabInfo&)> card);
    // The view point is kept as given; only the id is qualified.
    void wrap(const ViewPoint& point, const std::string& id, std::int64_t order,
              std::function<PluginView(PluginView, const ViewPointContext&)> wrap);
    void replace(const ViewPoint& point, const std::string& id, std::int64_t priority, Contribution::PointView view);
    void style(const std::string& id, std::string title, std::function<Appearance()> appearance,
               std::map<ViewPoint, Contribution::PointView> chrome);
    void settingsPane(const std::string& id, std::optional<std::string> title, std::int64_t order,
                      std::function<ui::View()> view);
    void opener(const std::string& id, std::string title, std::int64_t priority,
                std::function<std::optional<OpenedTab>(const URL&)> tab);
    // Stores the qualified id and the bare tool name.
    void mcpTool(const std::string& name, std::string description, JSONValue schema,
                 std::function<rt::Task<std::string>(std::shared_ptr<MCPCall>)> run);
    void launchContributor(const std::string& id, std::int64_t order,
                           std::function<std::optional<LaunchAdditions>(const LaunchInfo&)> contribute);
    void searchProvider(const std::string& id, std::string title, std::int64_t order,
                        std::function<rt::Task<std::vector<SearchResult>>(std::string)> search);
    void timelineProvider(const std::string& id, std::function<rt::Task<std::vector<TimelineEntry>>(Date)> entries);
    // Stores the qualified id and the bare provider name.
    void agentProvider(const std::string& name, std::string title,
                       std::function<AgentProgram(const AgentRequest&)> command,
                       std::function<rt::Task<std::optional<std::string>>(SessionID, std::string)> reply,
                       std::function<rt::Task<std::optional<SessionActivity>>(SessionID, std::string)> activity,
                       std::optional<AgentThreads> threads, std::function<std::optional<std::string>()> unavailable);

    // Services.

    // Calls `fire` every `seconds` (the first time `seconds` from now) until the scope is disposed.
    // The tolerance is accepted for callers; the loop fires on time.
    void interval(double seconds, double tolerance, std::function<void()> fire);
    // Calls `fire` once when the wall clock reaches `date`, also after the clock is set past it or
    // the machine wakes past it; during this call when the date has passed already. Never after
    // the scope is disposed.
    void at(Date date, std::function<void()> fire);
    // Calls `handler` on the main thread after the wall clock is set, forwards or back, or the
    // machine wakes from sleep, until the scope is disposed: for plans made on the wall clock that
    // an alarm alone would not revisit when the clock goes back.
    void onClockChange(std::function<void()> handler);
    // Calls `handler` for each notification `name` from `object` (null: any sender) posted to
    // `center`, until the scope is disposed.
    void on(const std::string& name, const std::shared_ptr<NotificationCenter>& center, const void* object,
            std::function<void(const Notification&)> handler);
    // Starts `body` on the main loop as a task that disposing the scope cancels; on a disposed scope
    // it is cancelled before it starts, so its body never runs. Failures are logged as "task.failed".
    void task(std::function<rt::Task<void>()> body);
    // Logs through the host under the plug-in id: a short dotted event name and a message.
    void log(const std::string& event, const std::string& message);
    // The application's own setting "vexo.<key>", read as setting <key> of plug-in "vexo"; nothing
    // for keys without the "vexo." prefix.
    std::optional<SettingValue> coreSetting(const std::string& key);
    // Calls `handler` with "vexo." and the key on every change of the application's own settings.
    void onCoreSettingChange(std::function<void(const std::string& key)> handler);
    // The host's URL scheme, "://", the plug-in id, "/" and the path as given.
    URL url(const std::string& path);
    void showSettings();
    void refreshAppearance();
    // Plays the system sound of that name through the host; whether it could (a sound setting that
    // names none falls back to `beep()`). A disposed scope plays nothing.
    bool playSound(const std::string& name);
    // The system beep, through the host; nothing on a disposed scope.
    void beep();
    // Refuses what the person asked for: the system beep, and `why` shown to them by the host.
    // Nothing on a disposed scope.
    void refuse(const std::string& why);

    // Host services.

    std::shared_ptr<WorkspaceAccess> workspace();
    void onFocusedTabChange(std::function<void(const std::optional<TabInfo>&)> handler);
    std::shared_ptr<PagesAccess> pages();
    void onPageChange(std::function<void(const std::string& id)> handler);
    std::shared_ptr<ModelsAccess> models();
    void onMachineLoad(std::function<void(const MachineLoadSample&)> handler);

    // Sessions: the host's service, asked of the host on every call; observations end with the
    // scope.
    std::shared_ptr<SessionsAccess> sessions();
    void onSessionsChange(std::function<void(const std::vector<SessionInfo>&)> handler);
    void onAgentsChange(std::function<void(const std::vector<AgentInfo>&)> handler);

    // The shared thread list.
    std::shared_ptr<ThreadsAccess> threads();
    // Publishes this plug-in's list; the first call also arranges that disposing the scope
    // withdraws it (publishes an empty list), once.
    void publishThreads(const std::vector<ThreadSummary>& threads);
    void onThreadsChange(std::function<void()> handler);
    // Tells the other plug-ins that threads are gone; an empty list makes no call.
    void announceThreadsDeleted(const std::vector<std::string>& threads);
    void onThreadsDeleted(std::function<void(const std::vector<std::string>& threads)> handler);
    // Installs the mover that performs every plug-in's thread moves; disposing the scope removes it
    // (even when another mover was installed since).
    void handleThreadMoves(ThreadMover mover);
    void announceThreadMoved(const std::string& thread, const std::string& folder);
    void onThreadMoved(std::function<void(const std::string& thread, const std::string& folder)> handler);
    // Asks the host to move the thread to the folder; its report, or its failure unchanged.
    rt::Task<std::string> moveThread(std::string thread, std::string folder);
    // Whether publishThreads has added its clean-up to this scope.
    bool publishesThreads() const { return publishesThreads_; }

    // Projects.
    std::shared_ptr<ProjectsAccess> projects();
    void onProjectsChange(std::function<void()> handler);
    // Registers a section of the project page (id qualified) until the scope is disposed.
    void projectSection(const std::string& id, std::string title, std::int64_t order,
                        ProjectSection::Placement placement, std::function<bool(const std::string& project)> shows,
                        std::function<ui::View(const std::string& project)> view);

    // What waits for the user.
    // Publishes the one shared set of threads with waiting cards (the last publisher wins); the
    // first call also arranges that disposing the scope clears it.
    void publishThreadsWithCards(std::set<std::string> threads);
    const std::set<std::string>& threadsWithCards() const;
    // Logs the sign-off ("signoff") and announces it to every observer, this plug-in's included.
    void signOff(const SignOff& record);
    void onSignOff(std::function<void(const SignOff&)> handler);
    // Whether publishThreadsWithCards has added its clean-up to this scope.
    bool publishesCards() const { return publishesCards_; }

    // Files.
    // The plug-in's own folder as the host assigns it, made (with its parents) on every read;
    // nothing when the host assigns none.
    std::optional<URL> dataFolder();
    // Watches the folders within the limits until the scope is disposed (at once stopped on a
    // disposed scope), also when the caller lets the watch go; the callback gets the changed paths
    // on the main thread.
    std::shared_ptr<FolderWatch> watch(const std::vector<URL>& folders, double latency,
                                       FolderWatch::Callback callback, FolderWatch::Limits limits = {});

    // The account: a client of the host's account service tagged with this plug-in's id, made on
    // every read.
    PluginAccount account();
    void onAccountChange(std::function<void()> handler);

    // Notifications. Ids are qualified. An inbox item of kind `notice`, and always a system
    // notification; `clicked` runs when the user opens either (kept until the scope is disposed).
    void notify(const std::string& id, std::string title, std::string body, std::function<void()> clicked = {});
    // An item of kind `needsYou` (or `notice`) about the thread; a system notification only when
    // `alert` is true.
    void notify(const std::string& id, std::string title, std::string body, bool needsYou,
                std::optional<std::string> thread, bool alert, std::function<void()> clicked = {});
    // Takes the item and its delivered notification back.
    void withdraw(const std::string& id);

    // Runs the program off the main thread; every failure is reported in the result and nothing is
    // thrown. Disposing the scope stops it (on a disposed scope it never starts: "Cancelled"), and so
    // does cancelling the awaiting task, which still receives the result once the program has gone:
    // no status, not timed out, the output written so far ("Cancelled" when nothing was launched).
    rt::Task<ProcessResult> run(ProcessRequest request);

    // Native surfaces (ScopeSurfaces.cpp). Each is undone with the scope: the terminal closed, the
    // web surface torn down, the window disposed, the mirror torn down; at once on a disposed scope.

    // A terminal from the host, not started.
    std::shared_ptr<TerminalSurface> terminal(const TerminalSource& source);
    std::shared_ptr<WebSurface> web(WebLinkPolicy linkPolicy);
    // A window whose id is the plug-in id, "." and `id`.
    std::shared_ptr<PluginWindow> window(const std::string& id, std::string title, PluginWindowOptions options,
                                         PluginView content);
    std::shared_ptr<WindowMirror> windowMirror(const MirrorWindow& window);

private:
    void add(Contribution contribution);
    void postNotification(const std::string& id, std::string title, std::string body, Inbox::Item::Kind kind,
                          std::optional<std::string> thread, bool alert, std::function<void()> clicked);

    const std::string pluginID_;
    const std::string path_;
    const std::shared_ptr<PluginHost> host_;
    const std::optional<Data> handedOff_;
    const std::shared_ptr<PluginStorage> storage_;
    std::shared_ptr<PluginSettings> settings_;
    std::vector<Cleanup> disposers_;
    std::vector<std::shared_ptr<PluginScope>> children_;
    std::weak_ptr<PluginScope> parent_;
    bool isDisposed_ = false;
    bool publishesThreads_ = false;
    bool publishesCards_ = false;
};

}  // namespace vexo
