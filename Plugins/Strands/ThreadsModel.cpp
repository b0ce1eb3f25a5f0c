// The threads model: loading its state, starting its sources, merging and publishing the list.

#include "ThreadsModel.h"

#include "Kit/MainThread.h"
#include "Kit/NotificationCenter.h"
#include "Kit/ProjectPatterns.h"

#include "Base/CaseFolding.h"

#include <algorithm>

namespace vexo::strands {

namespace {

// Merges two feeds, Claude transcript records and other providers' threads, into one list that is
// newest first and unique by id. The constructor restores the cached index and view state; start
// then connects callbacks that store what they receive and call merge. merge passes its result to
// update, which replaces the list and its id index, saves the cache when due, and publishes. start
// needs a model already held by a shared_ptr, since its callbacks reach the model through weak
// pointers.
constexpr auto cacheSaveInterval = std::chrono::seconds(60);

// The reverse of activityFromSession, except that a thread with no live entry gives nullopt, which
// readers can tell apart from one that is live but idle.
std::optional<SessionActivity> summaryActivity(const std::optional<ThreadRecord::Live>& live) {
    if (!live) return std::nullopt;
    switch (live->activity) {
    case Activity::working: return SessionActivity::working();
    case Activity::waiting: return SessionActivity::blocked();
    case Activity::idle: return SessionActivity::idle();
    }
    return std::nullopt;
}

}  // namespace

std::string_view toString(ThreadsModel::Page page) { return page == ThreadsModel::Page::threads ? "threads" : "projects"; }

base::Json toJSON(const ThreadsModel::Saved& saved) {
    JSONObjectWriter writer;
    if (saved.page) writer.field("page", std::string(toString(*saved.page)));
    writer.optionalField("openProjects", saved.openProjects);
    writer.optionalField("elsewhereOpen", saved.elsewhereOpen);
    return writer.finish();
}

// Decodes into a local and assigns at the end, so a throw leaves out untouched. A missing page is
// accepted, but an unknown page name is an error.
void fromJSON(const base::Json& json, ThreadsModel::Saved& out) {
    ThreadsModel::Saved saved;
    if (std::optional<std::string> page = decodeOptionalField<std::string>(json, "page")) {
        if (*page == "threads") saved.page = ThreadsModel::Page::threads;
        else if (*page == "projects") saved.page = ThreadsModel::Page::projects;
        else throw DecodingError::dataCorrupted("cannot initialize Page from invalid value " + *page);
    }
    saved.openProjects = decodeOptionalField<std::vector<std::string>>(json, "openProjects");
    saved.elsewhereOpen = decodeOptionalField<bool>(json, "elsewhereOpen");
    out = std::move(saved);
}

std::string ThreadsModel::Project::name() const { return lastPathComponent(folder); }

// Creates the model under shared ownership, which weak_from_this in start and registerTools
// depends on.
std::shared_ptr<ThreadsModel> ThreadsModel::make(std::shared_ptr<PluginScope> scope,
                                                 std::filesystem::path home) {
    return std::make_shared<ThreadsModel>(std::move(scope), std::move(home));
}

// The transcript index comes from the handed-off data if it decodes, else from storage, else it
// starts empty. The source is built from it here but isn't started until start.
ThreadsModel::ThreadsModel(std::shared_ptr<PluginScope> scope,
                           std::filesystem::path home)
    : scope_(std::move(scope)), home_(std::move(home)) {
    std::optional<TranscriptIndex::Cache> cache;
    if (const std::optional<Data>& handedOff = scope_->handedOff()) {
        try {
            // Data that doesn't decode is dropped, leaving cache empty so that the stored index is
            // tried next.
            cache = decodeJSON<TranscriptIndex::Cache>(*handedOff);
        } catch (const DecodingError&) {
        }
    }
    if (!cache) cache = scope_->storage()->value<TranscriptIndex::Cache>("index");
    source_ = std::make_shared<ClaudeTranscriptSource>(MainThread::loop(), home_,
                                                       cache.value_or(TranscriptIndex::Cache{}));
    if (std::optional<Saved> saved = scope_->storage()->value<Saved>("view")) {
        // Fields absent from the saved view fall back one by one: the threads page, no open
        // projects, and the elsewhere section closed.
        setPage(saved->page.value_or(Page::threads));
        std::vector<std::string> folders = saved->openProjects.value_or(std::vector<std::string>{});
        setOpenProjects({folders.begin(), folders.end()});
        setElsewhereOpen(saved->elsewhereOpen.value_or(false));
    }
    moves_ = scope_->storage()->value<std::map<std::string, std::string>>("moves").value_or(
        std::map<std::string, std::string>{});
    repairMoves();
    // While loading_ is set, save returns at once, so restoring the view through its setters
    // doesn't write it back half filled. Changes made from here on are stored.
    loading_ = false;
}

// Starts the sources and subscriptions first, then reads the present state by hand at the end,
// because the callbacks only bring later changes.
void ThreadsModel::start() {
    // The model owns its sources, so a strong pointer in their callbacks would form a cycle and
    // keep it alive for good.
    std::weak_ptr<ThreadsModel> weak = weak_from_this();
    source_->start([weak](const std::vector<ThreadRecord>& records) {
        if (auto self = weak.lock()) {
            self->claudeThreads_ = records;
            self->merge();
        }
    });
    agentSource_ = std::make_shared<AgentThreadSource>(MainThread::loop(), scope_->sessions(),
                                                       [weak](const std::vector<AgentThread>& threads) {
                                                           if (auto self = weak.lock()) {
                                                               self->otherThreads_ = threads;
                                                               self->merge();
                                                           }
                                                       });
    agents_.set(scope_->sessions()->agents());
    scope_->onAgentsChange([weak](const std::vector<AgentInfo>& agents) {
        if (auto self = weak.lock()) {
            self->agents_.set(agents);
            // The source is restarted so that it reads again with the new set of agents.
            self->agentSource_->restart();
        }
    });
    agentSource_->restart();
    // The sources are stopped before the cache is saved, so the saved index is taken after they
    // were told to stop.
    scope_->onDispose([weak] {
        if (auto self = weak.lock()) {
            self->source_->stop();
            self->agentSource_->stop();
            self->saveCache();
        }
    });
    // update saves about once a minute at most, so this stores what changed since the last save.
    scope_->on(std::string(applicationWillTerminate), NotificationCenter::defaultCenter(), nullptr,
               [weak](const Notification&) {
                   if (auto self = weak.lock()) self->saveCache();
               });
    scope_->onFocusedTabChange([weak](const std::optional<TabInfo>& tab) {
        if (auto self = weak.lock()) self->focusChanged(tab);
    });
    scope_->onSessionsChange([weak](const std::vector<SessionInfo>& sessions) {
        if (auto self = weak.lock()) self->sessionsChanged(sessions);
    });
    scope_->onProjectsChange([weak] {
        if (auto self = weak.lock()) {
            self->projectsRevision_.set(self->projectsRevision_.peek() + 1);
            if (self->scope_->projects()->isListed()) self->projectsListed_.open();
        }
    });
    // The projects may have been listed before the subscription above. Without this check
    // firstScan could wait out its limit for a change that has already happened.
    if (scope_->projects()->isListed()) projectsListed_.open();
    sessionsChanged(scope_->sessions()->all());
    syncOpenTabs();
    focusChanged(scope_->workspace()->focusedTab());
}

// Encodes the same cache type that the constructor decodes from handedOff. On failure nothing is
// handed over, and the index in storage is used instead.
std::optional<Data> ThreadsModel::handOff() const {
    try {
        return encodeJSON(source_->cache());
    } catch (const EncodingError&) {
        return std::nullopt;
    }
}

void ThreadsModel::setPage(Page page) {
    page_.set(page);
    save();
}

void ThreadsModel::setOpenProjects(std::set<std::string> folders) {
    openProjects_.set(std::move(folders));
    save();
}

void ThreadsModel::setElsewhereOpen(bool open) {
    elsewhereOpen_.set(open);
    save();
}

std::optional<std::string> ThreadsModel::focusedProject() {
    // The value is dropped: the read ties the caller to the counter raised when projects change,
    // since the focus itself is kept by the host.
    projectsRevision_.get();
    return scope_->projects()->focused();
}

void ThreadsModel::setFocusedProject(const std::optional<std::string>& folder) { scope_->projects()->focus(folder); }

std::optional<std::string> ThreadsModel::workspaceFolder() {
    projectsRevision_.get();
    return scope_->projects()->workspace();
}

void ThreadsModel::setWorkspaceFolder(const std::optional<std::string>& folder) { scope_->projects()->setWorkspace(folder); }

Date ThreadsModel::now() const { return MainThread::loop().clock().wallNow(); }

// Converts a provider's thread, preferring its title, then its first prompt, then its last.
// Returns nullopt when none exists or the chosen one shortens to nothing, which keeps the thread
// out of the list.
std::optional<ThreadRecord> ThreadsModel::record(const AgentThread& thread,
                                                 const std::map<std::string, SessionInfo>& sessions, Date now) const {
    std::string title;
    if (thread.title) title = listedThreadTitle(*thread.title);
    else if (thread.firstPrompt) title = TranscriptIndex::firstLine(*thread.firstPrompt);
    else if (thread.lastPrompt) title = TranscriptIndex::firstLine(*thread.lastPrompt);
    else return std::nullopt;
    if (title.empty()) return std::nullopt;

    std::optional<ThreadRecord::Live> live;
    // A host session takes precedence over what the provider reports as running. It brings no pid,
    // so 0 is stored.
    if (auto session = sessions.find(thread.id.rawValue); session != sessions.end())
        live = ThreadRecord::Live{0, activityFromSession(session->second.activity), std::nullopt};
    else if (thread.running)
        live = ThreadRecord::Live{thread.running->pid, activityFromSession(thread.running->activity), std::nullopt};

    std::string preview = thread.lastPrompt ? TranscriptIndex::oneLine(*thread.lastPrompt) : std::string();
    // A thread titled by its only prompt would otherwise show the same words twice.
    if (preview == title) preview.clear();
    // The time is capped at now: a thread stamped five minutes ahead sorts as changed just now
    // instead of staying above newer activity.
    return ThreadRecord{
        .id = thread.id.rawValue,
        .title = std::move(title),
        .folder = thread.folder,
        .transcript = thread.transcript,
        .lastActivity = std::min(thread.updated, now),
        .preview = std::move(preview),
        .live = std::move(live),
        .agent = thread.agent,
    };
}

// Rebuilds the whole list from the latest copy of both feeds, so it can be called after either one
// changes. Moves are applied to the Claude records only.
void ThreadsModel::merge() {
    std::map<std::string, SessionInfo> sessions;
    for (const SessionInfo& session : scope_->sessions()->all()) sessions.try_emplace(session.id.rawValue, session);
    Date mergeTime = now();
    std::vector<ThreadRecord> others;
    for (const AgentThread& thread : otherThreads_)
        if (std::optional<ThreadRecord> converted = record(thread, sessions, mergeTime))
            others.push_back(std::move(*converted));

    std::vector<ThreadRecord> merged = applyMoves(claudeThreads_);
    merged.insert(merged.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    // Stable, so records with equal times keep their order, Claude ones first.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ThreadRecord& a, const ThreadRecord& b) { return a.lastActivity > b.lastActivity; });
    // Duplicates are dropped after sorting, so the newest record of an id survives: of two stamped
    // 10:00 and 09:00, the 10:00 one stays.
    std::set<std::string> seen;
    std::vector<ThreadRecord> unique;
    unique.reserve(merged.size());
    for (ThreadRecord& record : merged)
        if (seen.insert(record.id).second) unique.push_back(std::move(record));
    update(std::move(unique));
    // Runs after update, so the pending moves see the new list.
    if (!pendingMoves_.empty()) runPendingMoves();
}

void ThreadsModel::update(std::vector<ThreadRecord> threads) {
    threads_.set(std::move(threads));
    byID_.clear();
    // Rebuilt from the list just stored, so thread() and the list agree.
    for (const ThreadRecord& record : threads_.peek()) byID_.try_emplace(record.id, record);
    // The first update saves at once, later ones only when more than 60 seconds have passed since
    // the last save.
    if (!lastCacheSave_ || now() - *lastCacheSave_ > cacheSaveInterval) saveCache();
    retitleTabs();
    publish();
}

void ThreadsModel::publish() {
    std::vector<ThreadSummary> summaries;
    summaries.reserve(threads_.peek().size());
    for (const ThreadRecord& record : threads_.peek()) {
        summaries.push_back(ThreadSummary{
            .id = record.id,
            .agent = record.agent,
            .title = record.title,
            .folder = record.folder,
            .updated = record.lastActivity,
            .lastPrompt = record.preview.empty() ? std::nullopt : std::optional(record.preview),
            .activity = summaryActivity(record.live),
        });
    }
    scope_->publishThreads(summaries);
}

// Sessions without an agent are ignored, so running_ holds agent threads only, and sendToThread
// relies on that to choose its route.
void ThreadsModel::sessionsChanged(const std::vector<SessionInfo>& sessions) {
    std::set<std::string> ids;
    std::map<std::string, SessionInfo> infos;
    for (const SessionInfo& session : sessions) {
        if (!session.agent) continue;
        ids.insert(session.id.rawValue);
        infos.try_emplace(session.id.rawValue, session);
    }
    running_.set(std::move(ids));
    sessionInfos_.set(std::move(infos));
    syncOpenTabs();
    if (!pendingMoves_.empty()) runPendingMoves();
    // Only other providers' records take their activity from host sessions. Claude records bring
    // theirs from their own source, so with no other threads a merge would change nothing.
    if (!otherThreads_.empty()) merge();
}

// Stamps the time itself, so a save from any caller also postpones the next periodic one.
void ThreadsModel::saveCache() {
    lastCacheSave_ = now();
    scope_->storage()->set(source_->cache(), "index");
}

void ThreadsModel::save() {
    if (loading_) return;
    const std::set<std::string>& folders = openProjects_.peek();
    scope_->storage()->set(Saved{page_.peek(), std::vector<std::string>(folders.begin(), folders.end()),
                                 elsewhereOpen_.peek()},
                           "view");
}

// Returns a copy, which stays valid when the next update clears the index.
std::optional<ThreadRecord> ThreadsModel::thread(const std::string& id) const {
    auto found = byID_.find(id);
    if (found == byID_.end()) return std::nullopt;
    return found->second;
}

// A focused project excludes threads outside it before the text filter is tried. The filter
// ignores case and needs to occur in just one of the fields.
bool ThreadsModel::matches(const ThreadRecord& record) {
    projectsRevision_.get();
    if (std::optional<std::string> focused = scope_->projects()->focused(); focused && !ProjectPatterns::holds(*focused, record.folder))
        return false;
    const std::string& needle = filter_.get();
    // Also keeps an empty needle out of the search below, where a missing folder or name is
    // searched as an empty string and so can't match.
    if (needle.empty()) return true;
    auto has = [&](std::string_view text) { return base::containsCaseInsensitive(text, needle); };
    return has(record.title) || has(record.project()) || has(record.folder.value_or("")) || has(record.preview) ||
           has(record.id) || has(record.live && record.live->name ? *record.live->name : std::string());
}

}  // namespace vexo::strands
