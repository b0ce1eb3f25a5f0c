#pragma once

// The threads plug-in's model: the one ordered list of agent threads, merged from the Claude Code
// transcript source, the other agents' threads the host lists, and the host's live sessions; kept
// in observable fields and published to the host after every merge. Around the list it follows
// the host's session tabs, offers a thread list's sections and projects, carries out the thread
// actions, registers the thread tools and moves threads between projects.
//
// Made by the plug-in's activation and held through std::shared_ptr; every callback it registers
// holds it weakly. Main thread only.

#include "AgentThreadSource.h"
#include "ClaudeTranscriptSource.h"
#include "Kit/TabStates.h"
#include "ThreadRecord.h"
#include "TranscriptIndex.h"

#include "Kit/MCP.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/TabInfo.h"

#include "Runtime/Gate.h"
#include "Runtime/Observable.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::strands {

class ThreadsModel : public std::enable_shared_from_this<ThreadsModel> {
public:
    enum class Page { threads, projects };

    // The saved view state (storage "view").
    struct Saved {
        std::optional<Page> page;
        std::optional<std::vector<std::string>> openProjects;
        std::optional<bool> elsewhereOpen;
    };

    // The shown threads by where they run; each shown thread is in exactly one list.
    struct Sections {
        std::vector<ThreadRecord> here;       // open in a session tab of this window
        std::vector<ThreadRecord> running;    // run by a session of this application
        std::vector<ThreadRecord> elsewhere;  // run by a process outside it
        std::vector<ThreadRecord> recent;     // the others

        friend bool operator==(const Sections&, const Sections&) = default;
    };

    // A project of the thread list: a folder and its threads.
    struct Project {
        std::string folder;
        std::vector<ThreadRecord> threads;

        const std::string& id() const { return folder; }
        std::string name() const;

        friend bool operator==(const Project&, const Project&) = default;
    };

    // Where a move may take a thread: any folder (the user's choice), or only into a project the
    // host knows (an agent's choice, as the move tool promises).
    enum class MoveTarget { anyFolder, knownProject };

    // The tab type of the host's agent session tabs.
    static constexpr std::string_view sessionType = "vexo.session";
    // The notification the host posts when the application is about to quit.
    static constexpr std::string_view applicationWillTerminate = "applicationWillTerminate";

    // Loads the cache (handed off, else stored), the view state and the recorded moves. `home` is
    // the Claude Code configuration home.
    static std::shared_ptr<ThreadsModel> make(std::shared_ptr<PluginScope> scope,
                                              std::filesystem::path home = ClaudeTranscriptSource::home());
    ThreadsModel(std::shared_ptr<PluginScope> scope, std::filesystem::path home);
    ThreadsModel(const ThreadsModel&) = delete;
    ThreadsModel& operator=(const ThreadsModel&) = delete;

    // Wires the sources and the host's observers; called once.
    void start();
    // The transcript index cache as JSON for the next instance; nothing when it does not encode.
    std::optional<Data> handOff() const;

    // Observed state.
    const rt::Observable<std::vector<ThreadRecord>>& threads() const { return threads_; }
    const rt::Observable<std::set<std::string>>& openHere() const { return openHere_; }
    const rt::Observable<std::set<std::string>>& running() const { return running_; }
    const rt::Observable<std::map<std::string, SessionInfo>>& sessionInfos() const { return sessionInfos_; }
    const rt::Observable<std::set<std::string>>& selection() const { return selection_; }
    const rt::Observable<std::string>& filter() const { return filter_; }
    const rt::Observable<Page>& page() const { return page_; }
    const rt::Observable<std::int64_t>& projectsRevision() const { return projectsRevision_; }
    const rt::Observable<std::set<std::string>>& openProjects() const { return openProjects_; }
    const rt::Observable<bool>& elsewhereOpen() const { return elsewhereOpen_; }
    const rt::Observable<std::optional<std::string>>& renaming() const { return renaming_; }
    const rt::Observable<std::vector<ThreadRecord>>& deleting() const { return deleting_; }
    const rt::Observable<std::int64_t>& filterFocusRequest() const { return filterFocusRequest_; }
    const rt::Observable<std::vector<AgentInfo>>& agents() const { return agents_; }

    void setFilter(std::string filter) { filter_.set(std::move(filter)); }
    void setPage(Page page);
    void setOpenProjects(std::set<std::string> folders);
    void setElsewhereOpen(bool open);
    void setRenaming(std::optional<std::string> id) { renaming_.set(std::move(id)); }
    void setDeleting(std::vector<ThreadRecord> records) { deleting_.set(std::move(records)); }
    std::optional<std::string> focusedProject();
    void setFocusedProject(const std::optional<std::string>& folder);
    std::optional<std::string> workspaceFolder();
    void setWorkspaceFolder(const std::optional<std::string>& folder);

    const std::shared_ptr<PluginScope>& scope() const { return scope_; }
    const std::shared_ptr<ClaudeTranscriptSource>& source() const { return source_; }
    const std::map<std::string, std::string>& moves() const { return moves_; }
    const std::map<std::string, std::string>& pendingMoves() const { return pendingMoves_; }

    // The list.
    void merge();
    std::optional<ThreadRecord> thread(const std::string& id) const;

    // Session tabs.
    void syncOpenTabs();
    void focusChanged(const std::optional<TabInfo>& tab);
    void retitleTabs();
    std::optional<std::string> thread(const TabInfo& tab);

    // The thread list's view of the model.
    std::vector<ThreadRecord> shown();
    Sections sections();
    bool hasPatterns();
    std::vector<Project> projects();
    std::optional<std::string> project(const std::string& holding);
    void hide(const std::string& folder);
    bool hasHidden();
    void showHidden();
    std::string placeholder();
    void focusFilter();
    void userSelected(std::set<std::string> ids);

    // Thread actions.
    void open(const std::string& id);
    std::string agentTitle(const std::string& agent);
    void endSessions(const std::vector<std::string>& ids);
    bool isInVEXO(const std::string& id);
    void rename(const std::string& id, const std::optional<std::string>& name);
    void remove(std::vector<ThreadRecord> records);
    void copy(const std::string& text);
    std::string reference(const ThreadRecord& record);
    static std::string tilde(const std::string& path);
    static std::string resumeCommand(const ThreadRecord& record);
    static std::string shellQuote(std::string_view text);

    // Thread tools.
    void registerTools(PluginScope& scope);
    // Goes on once the list holds the first scan of the transcripts, so that no tool answers from
    // a list not yet read (the Claude transcripts, the other providers' threads, the host's
    // projects); waits at most `firstScanLimit` in all.
    static rt::Task<void> firstScan(std::weak_ptr<ThreadsModel> model);
    static constexpr std::chrono::seconds firstScanLimit{10};
    ThreadRecord resolve(const std::optional<std::string>& argument);
    bool isWorking(const std::string& id);
    std::string status(const ThreadRecord& record);
    // The repository root holding a folder: the nearest folder with a ".git" folder, links
    // resolved; the folder itself without one.
    static std::string projectRoot(const std::string& folder);
    static std::string age(Date date, Date now);

    // Thread moves.
    void registerMoves(PluginScope& scope);
    rt::Task<std::string> move(std::string thread, std::string folder, std::optional<SessionID> caller,
                               MoveTarget allowed);
    static std::string normalize(const std::string& path);
    // Runs the hook with the thread's id in every move, after its transcript moved and before the
    // move is recorded: the point where a crash would cut a move in two. For tests only.
    static void setMoveHookForTesting(std::function<void(const std::string& id)> hook);
    void runPendingMoves();
    std::vector<ThreadRecord> applyMoves(std::vector<ThreadRecord> records);

    // The session tabs' hover card.
    void registerSessionRefs(PluginScope& scope);
    std::optional<ThreadRecord> observedThread(const std::string& id) const;

private:
    void update(std::vector<ThreadRecord> threads);
    void publish();
    void sessionsChanged(const std::vector<SessionInfo>& sessions);
    void saveCache();
    void save();
    bool matches(const ThreadRecord& record);
    std::optional<ThreadRecord> record(const AgentThread& thread, const std::map<std::string, SessionInfo>& sessions,
                                       Date now) const;
    std::vector<UUID> tabs(const std::string& thread);
    std::map<std::string, std::vector<ThreadRecord>> byProject();
    // Nothing when the changed moves were saved, else why not.
    std::optional<std::string> setMoves(std::map<std::string, std::string> moves);
    // A move under way, kept in storage "moveIntents" from before its transcript moves until the
    // move is recorded: its old transcript ("transcript") and its target ("folder").
    using MoveIntents = std::map<std::string, std::map<std::string, std::string>>;
    std::optional<std::string> setMoveIntent(const std::string& id, std::optional<std::map<std::string, std::string>> intent);
    // Moves the transcript and records the move, then gives up the intent noted before.
    void relocateAndRecord(const ThreadRecord& record, const std::string& target);
    // At the start: each move a crash or a full disk cut short is finished when its transcript
    // moved, and forgotten when it did not, so the list shows each thread where its transcript is.
    void repairMoves();
    rt::Task<void> perform(ThreadRecord record, std::string target);
    rt::Task<void> waitUntilEnded(std::string id);
    // Starts the thread in a new session of this application (its agent and folder when known).
    void startSession(const std::string& id);
    Date now() const;

    rt::Observable<std::vector<ThreadRecord>> threads_;
    rt::Observable<std::set<std::string>> openHere_;
    rt::Observable<std::set<std::string>> running_;
    rt::Observable<std::map<std::string, SessionInfo>> sessionInfos_;
    rt::Observable<std::set<std::string>> selection_;
    rt::Observable<std::string> filter_;
    rt::Observable<Page> page_{Page::threads};
    rt::Observable<std::int64_t> projectsRevision_{0};
    rt::Observable<std::set<std::string>> openProjects_;
    rt::Observable<bool> elsewhereOpen_{false};
    rt::Observable<std::optional<std::string>> renaming_;
    rt::Observable<std::vector<ThreadRecord>> deleting_;
    rt::Observable<std::int64_t> filterFocusRequest_{0};
    std::shared_ptr<PluginScope> scope_;
    std::filesystem::path home_;
    std::shared_ptr<ClaudeTranscriptSource> source_;
    std::map<std::string, std::string> moves_;
    MoveIntents moveIntents_;
    std::map<std::string, std::string> pendingMoves_;
    std::set<std::string> movesRunning_;
    std::shared_ptr<AgentThreadSource> agentSource_;
    std::vector<ThreadRecord> claudeThreads_;
    std::vector<AgentThread> otherThreads_;
    rt::Observable<std::vector<AgentInfo>> agents_;
    std::map<std::string, ThreadRecord> byID_;
    std::optional<Date> lastCacheSave_;  // nothing: the distant past
    bool loading_ = true;
    // Open once the host has listed its projects, which the tools read.
    rt::Gate projectsListed_{MainThread::loop()};
    std::map<std::string, std::string> shownTitles_;
};

std::string_view toString(ThreadsModel::Page page);
base::Json toJSON(const ThreadsModel::Saved& saved);
void fromJSON(const base::Json& json, ThreadsModel::Saved& out);

}  // namespace vexo::strands
