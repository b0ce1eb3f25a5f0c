#pragma once

// The host window's stages, panes and tabs, as plug-ins reach them through WorkspaceAccess and as
// MCP tools reach an agent session's stage. The workspace holds stages (one focused at a time,
// each for an agent session or for none), each stage a row of panes (one focused), each pane its
// tabs (one selected). A tab of a registered tab type gets a TabContext and its view from the
// type's builder; a tab whose type is not registered (its plug-in not loaded) is kept with its
// state and view state until the type comes back. Each context carries a scope of the tab's own, a
// child of the plug-in's scope, disposed when the tab closes or loses its context: what the tab's
// view started ends with the tab. The whole layout, tab states and captured view states included,
// is saved to a file after a change (at most once per half second while changes go on; `save`
// writes at once, as on quit) and read back at start.
//
// Agent threads: a tab shows a thread when it is a session tab ("vexo.session"), or a tab of a type
// registered as showing threads, whose state names the thread ({"thread": id, "folder": path when
// known}; an agent session's id is its thread's id). An agent session gets a stage of its own with
// its session tab (the focused stage, tabs and all, when that stage is no session's); while no session tab type is registered, a thread opens in a tab of the first
// registered type that shows threads, with the same state. Opening a thread that a tab
// shows reveals that tab; otherwise the thread's session tab opens at the placement (automatic:
// on the session's own stage) and, when no session of that id runs, the sessions are asked to
// resume the thread. The focused thread is the one the focused tab shows; the stage thread is the
// session the focused stage is for.
//
// Made through make() and held by the Host through std::shared_ptr; main thread.

#include "Host/ContributionRegistry.h"

#include "Base/Json.h"
#include "Kit/MCP.h"
#include "Kit/PluginView.h"
#include "Kit/TabContext.h"
#include "Kit/Workspace.h"
#include "Runtime/MainLoop.h"
#include "Runtime/ObserverList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::rt {
class SerialQueue;
}

namespace vexo::host {

// How a pane was split off the pane before it.
enum class PaneSplit { none, right, down };

class Workspace : public WorkspaceAccess, public std::enable_shared_from_this<Workspace> {
    struct Key {};

public:
    struct Tab {
        TabInfo info;
        std::optional<Data> state;
        std::optional<TabContext::ViewState> viewState;  // as last captured, or as read at start
        std::shared_ptr<TabContext> context;              // while the tab type is registered
        std::optional<PluginView> view;                   // what the tab type built for it
        std::uint64_t typeSerial = 0;                     // the tab type registration it was built from
    };
    struct Pane {
        UUID id;
        PaneSplit split = PaneSplit::none;
        std::vector<Tab> tabs;
        std::optional<UUID> selected;
    };
    struct Stage {
        UUID id;
        std::optional<SessionID> session;
        std::vector<Pane> panes;  // never empty
        UUID focusedPane;
    };

    struct Services {
        // The root scope of a loaded plug-in; null when it is not loaded.
        std::function<std::shared_ptr<PluginScope>(const std::string& plugin)> scope;
        // Whether the stage is shown now (no page is shown in its place).
        std::function<bool()> stageShown;
        // Shows the stage in place of a page: a thread or tab opened from a panel is seen at once.
        std::function<void()> showStage;
        // The host's own log lines: an event name and a message.
        std::function<void(const std::string& event, const std::string& message)> log;
        // Whether an agent session of that id runs now (an ended one does not).
        std::function<bool(const SessionID&)> sessionRuns;
        // Asks the sessions to resume the thread in the folder (when known) under the title.
        std::function<void(const SessionID& thread, const std::optional<std::string>& folder,
                           const std::optional<std::string>& title)>
            resume;
    };

    // Reads the layout from `file` when given (a file that cannot be read is kept aside and
    // logged) and saves it there after changes.
    static std::shared_ptr<Workspace> make(std::shared_ptr<ContributionRegistry> registry, Services services,
                                           rt::MainLoop& loop, std::optional<std::filesystem::path> file);
    Workspace(Key, std::shared_ptr<ContributionRegistry> registry, Services services, rt::MainLoop& loop,
              std::optional<std::filesystem::path> file);
    ~Workspace() override;

    const std::vector<Stage>& stages() const { return stages_; }
    const Stage& focusedStage() const { return stages_[focusedStage_]; }
    const Tab* tab(const UUID& id) const;

    // A new stage with one empty pane, for an agent session when given; focused when asked.
    UUID addStage(std::optional<SessionID> session, bool focus);
    // A session tab of the session's thread (titled with the title when given) on the session's
    // stage, which is made when there is none; focused. Gives the tab's id.
    UUID openSession(const SessionID& session, const std::optional<std::string>& title,
                     const std::optional<std::string>& folder = std::nullopt);
    // Reveals a tab that shows the session's thread, else focuses the session's stage; false when
    // there is neither.
    bool showSession(const SessionID& session);
    // The stage of a session as its MCP tools use it; nothing when no stage is the session's.
    std::optional<MCPStage> stageOf(const SessionID& session);
    // The UI tells that a tab's view is in a window: its saved view state is handed to its parts.
    void tabPlaced(const UUID& id);
    // Captures the view state of every live tab and reads the states saved lazily (before a
    // plug-in goes, so nothing is lost).
    void captureViewStates();
    // Captures the view states and writes the file now (and not again for what was pending),
    // waiting until it is written: for the way out, and for tests.
    void save();
    // Waits until the writes handed to the writer have been made.
    void waitForWrites();
    // Focuses the stage (its focused pane); false when no stage has the id.
    bool focusStage(const UUID& stage);
    // What the stage is called where the stages are listed: the title of its thread's tab, or
    // "No thread" for the stage that is no session's.
    std::string stageTitle(const Stage& stage) const;
    // Focuses the pane (and its stage); false when no pane has the id.
    bool focusPane(const UUID& pane);
    // Moves the tab to `index` among its pane's tabs (the end when beyond it).
    void moveTab(const UUID& tab, std::size_t index);
    // Calls `changed` after every change of the stages, panes and tabs (their titles and states
    // included), once per change.
    Off observeChanges(std::function<void()> changed);

    void openTab(const std::string& type, const std::optional<Data>& state, TabPlacement placement) override;
    bool revealTab(const std::string& type) override;
    std::optional<TabInfo> focusedTab() override;
    bool open(const URL& url, TabPlacement placement) override;
    bool revealTab(const UUID& id) override;
    void closeTab(const UUID& id) override;
    std::vector<OpenTab> openTabs(const std::string& type) override;
    std::vector<OpenTab> shownTabs(const std::string& type) override;
    Off observeFocusedTab(std::function<void(const std::optional<TabInfo>&)> handler) override;
    // Reveals a tab that shows the thread, or opens its session tab at the placement and asks for
    // a resume when no session of that id runs.
    void openThread(const std::string& thread, const std::optional<std::string>& folder,
                    const std::optional<std::string>& title, ThreadPlacement placement) override;
    using WorkspaceAccess::openThread;
    bool isThreadOpen(const std::string& thread) override;
    std::optional<std::string> focusedThread() override;
    void newWorkspace() override;
    void replaceTab(const UUID& id, const std::string& type, const std::optional<Data>& state) override;
    std::optional<Data> state(const UUID& tab) override;
    std::optional<std::string> stageThread() override;

private:
    struct Position {
        std::size_t stage;
        std::size_t pane;
        std::size_t tab;
    };

    void start();
    std::optional<Position> find(const UUID& id) const;
    // A tab that shows the thread, one on the focused stage first.
    std::optional<Position> findThread(const std::string& thread) const;
    Tab& at(const Position& position) { return stages_[position.stage].panes[position.pane].tabs[position.tab]; }
    std::size_t focusedPaneIndex(const Stage& stage) const;
    std::string titleFor(const std::string& type) const;
    // Session tabs, and tabs of a registered type that shows threads, name the thread they show.
    bool showsThreads(const std::string& type) const;
    std::optional<std::string> shownThread(const Tab& tab) const;
    // The type a thread opens in: the session tab's, else, while that is not registered, the first
    // registered type that shows threads.
    std::string threadTabType() const;
    // Adds the tab to the stage at the placement, selects it and focuses its pane; gives its id.
    UUID place(std::size_t stage, Tab tab, TabPlacement placement);
    // Places a session tab of the thread on the stage and tells of the change; gives its id.
    UUID placeSession(std::size_t stage, const SessionID& thread, const std::optional<std::string>& title,
                      const std::optional<std::string>& folder, TabPlacement placement);
    void reveal(const Position& position);
    // Builds the context and view of a tab whose type is registered by a loaded plug-in.
    void bind(const UUID& id);
    // Captures the tab's view state, drops its context and view and disposes the tab's scope.
    void unbind(const UUID& id);
    void tabTypeChanged(const ContributionRegistry::Entry& entry, ContributionRegistry::Change change);
    void tabSaved(const UUID& id, const std::optional<Data>& state);
    // The tab's state, one its view saved lazily read first.
    static const std::optional<Data>& currentState(Tab& tab);
    void tabTitled(const UUID& id, const std::string& title);
    // Tells the focus observers when the focused tab differs from what they heard last.
    void focusMayHaveChanged();
    void changed();
    // Writes the file on the next turn of the loop, or half a second after the last write.
    void scheduleSave();
    // Captures the view states and hands the file's text to the writer when it changed.
    void write();

    base::Json toJSON() const;
    void load(const base::Json& json);

    std::shared_ptr<ContributionRegistry> registry_;
    Services services_;
    rt::MainLoop& loop_;
    std::optional<std::filesystem::path> file_;
    std::vector<Stage> stages_;
    std::size_t focusedStage_ = 0;
    std::optional<TabInfo> lastFocused_;
    rt::ObserverList<const std::optional<TabInfo>&> focusObservers_;
    rt::ObserverList<> changeObservers_;
    rt::Off registryObservation_;
    rt::Off pendingSave_;
    std::optional<rt::Clock::MonotonicTime> lastSave_;
    // The file's text as last read or written: a save that would write it again writes nothing, so
    // a run that changed nothing leaves a fresh data folder without a workspace file.
    std::string written_;
    // Writes the file off the main thread, in order: a synced write can take seconds on a busy disk.
    std::unique_ptr<rt::SerialQueue> writer_;
};

}  // namespace vexo::host
