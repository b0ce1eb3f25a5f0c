// Which thread the details panel shows, and keeping its snapshot, git state and cache current.

#include "DetailsModel.h"

#include "Kit/Files.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/TabStates.h"
#include "Kit/Threads.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include "Base/UserFolders.h"

#include <algorithm>
#include <vector>

namespace vexo::dossier {

namespace {

// Follows the focused tab to a thread and keeps that thread's snapshot and git status up to date.
// focus() picks the thread, show() switches to it and fills in remembered data, and reload()
// starts a read whose result didRead() stores before it renews the file watch and the git status.
// Watch events and the retry timer lead back to reload(), which closes the loop. Results return
// through the main loop's poster, and a generation number that grows with every switch tells late
// ones apart. At most one transcript read and one git read run at a time; requests made meanwhile
// are folded into a single repeat.
constexpr std::string_view expandedKey = "expanded";
// File events are gathered this long before the model hears of them.
constexpr double watchLatency = 0.5;

std::optional<std::string> publishedFolder(PluginScope& scope, const std::string& thread) {
    for (const ThreadSummary& summary : scope.threads()->all())
        if (summary.id == thread) return summary.folder;
    return std::nullopt;
}

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

// The model has to be owned by a shared_ptr, because its callbacks hold weak_from_this(). A null
// reader is replaced by a default one.
std::shared_ptr<DetailsModel> DetailsModel::make(std::shared_ptr<PluginScope> scope,
                                                 std::shared_ptr<ThreadReader> reader) {
    if (!reader) reader = std::make_shared<ThreadReader>();
    return std::make_shared<DetailsModel>(std::move(scope), std::move(reader));
}

DetailsModel::DetailsModel(std::shared_ptr<PluginScope> scope, std::shared_ptr<ThreadReader> reader)
    : scope_(scope), reader_(std::move(reader)) {
    // The scope is dereferenced here, so it must not be null. Passing the list through a set sorts
    // it and drops duplicates: "b", "a", "b" is stored again as "a", "b".
    std::vector<std::string> stored =
        scope->storage()->value<std::vector<std::string>>(std::string(expandedKey)).value_or(std::vector<std::string>{});
    setExpanded(std::set<std::string>(stored.begin(), stored.end()));
}

DetailsModel::~DetailsModel() {
    if (gitDelay_) gitDelay_();
    stop();
}

// Saves the keys before they are moved into `expanded_`. With the scope gone, only the value in
// memory changes.
void DetailsModel::setExpanded(std::set<std::string> keys) {
    // A set iterates in ascending order: the stored list is sorted.
    if (std::shared_ptr<PluginScope> scope = scope_.lock()) scope->storage()->set(std::vector<std::string>(keys.begin(), keys.end()), std::string(expandedKey));
    expanded_.set(std::move(keys));
}

// Tries the focused session tab, then the focused chat tab, then the thread on the workspace's
// stage, and shows nothing if all fail. A focused tab whose state can't be decoded falls through
// to the stage as well.
void DetailsModel::focus(const std::optional<TabInfo>& tab) {
    std::shared_ptr<PluginScope> scope = scope_.lock();
    if (!scope) return;
    std::shared_ptr<WorkspaceAccess> workspace = scope->workspace();
    std::vector<OpenTab> tabs = workspace->openTabs(std::string(sessionType));
    std::vector<OpenTab> chats = workspace->openTabs(std::string(chatType));
    tabs.insert(tabs.end(), chats.begin(), chats.end());
    // The returned pointer leads into `tabs`, so the list must not change after this point.
    auto byID = [&](const UUID& id) -> const OpenTab* {
        auto found = std::ranges::find_if(tabs, [&](const OpenTab& open) { return open.info.id == id; });
        return found == tabs.end() ? nullptr : &*found;
    };

    if (tab && tab->type == sessionType) {
        if (const OpenTab* open = byID(tab->id))
            if (std::optional<SessionTabState> state = SessionTabState::decode(open->state))
                return show(Shown{state->thread, state->folder, tab->title, tab->id});
    }
    if (tab && tab->type == chatType) {
        if (const OpenTab* open = byID(tab->id)) {
            if (std::optional<ChatTabState> state = ChatTabState::decode(open->state)) {
                // The folder comes from the tab's state, else from the threads list, else it is
                // the home folder, so a focused chat always has one.
                std::optional<std::string> folder = state->folder;
                if (!folder) folder = publishedFolder(*scope, state->thread);
                if (!folder) folder = base::homeFolder().string();
                return show(Shown{state->thread, folder, tab->title, tab->id});
            }
        }
    }

    std::optional<std::string> stage = workspace->stageThread();
    const std::optional<Shown>& current = shown_.peek();
    // Keeps the tab already shown while its thread stays on the stage, and only renews the title.
    // Without this, a thread open in two tabs would jump to the first one in the list.
    if (current && stage == current->thread) {
        if (const OpenTab* open = byID(current->tab)) {
            Shown retitled = *current;
            retitled.title = open->info.title;
            return show(std::move(retitled));
        }
    }
    if (stage) {
        for (const OpenTab& open : tabs) {
            std::optional<ChatTabState> state = ChatTabState::decode(open.state);
            if (!state || state->thread != *stage) continue;
            std::optional<std::string> folder = state->folder;
            if (!folder) folder = publishedFolder(*scope, *stage);
            return show(Shown{*stage, folder, open.info.title, open.info.id});
        }
    }
    show(std::nullopt);
}

// Calls for the same thread and tab only update the title and folder; anything else starts a new
// generation and a read.
void DetailsModel::show(std::optional<Shown> next) {
    const std::optional<Shown>& current = shown_.peek();
    const bool sameThread = (!next && !current) || (next && current && next->thread == current->thread);
    const bool sameTab = (!next && !current) || (next && current && next->tab == current->tab);
    if (sameThread && sameTab) {
        shown_.set(std::move(next));
        return;
    }
    shown_.set(next);
    // Makes the results of reads still under way stale, so they can't land on the new thread.
    ++generation_;
    auto cached = next ? recent_.find(next->thread) : recent_.end();
    const bool held = cached != recent_.end();
    // Has to come before reload(), which passes the snapshot's transcript to the reader: the
    // previous thread's path must not go along. A remembered thread shows its old data at once
    // while the new read runs.
    snapshot_.set(held ? cached->second.snapshot : Snapshot());
    loaded_.set(held);
    git_.set(held ? cached->second.git : std::nullopt);
    // Forgetting the last git read lets the new thread's status be read without waiting out the
    // interval.
    gitFolder_.reset();
    lastGit_.reset();
    if (!next) watchTranscript(std::nullopt);
    reload();
}

void DetailsModel::reload() {
    const std::optional<Shown>& current = shown_.peek();
    if (!current) return;
    // Any number of requests during a read lead to just one more read after it.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    const std::uint64_t generation = generation_;
    rt::Poster poster = MainThread::loop().poster();
    reader_->read(current->thread, current->folder, snapshot_.peek().transcript,
                  [weak = weak_from_this(), poster, generation](Snapshot read) {
                      poster.post([weak, generation, read = std::move(read)]() mutable {
                          if (auto self = weak.lock()) self->didRead(std::move(read), generation);
                      });
                  });
}

// A read begun in generation 4 that ends in generation 5 is dropped, and the reload below then
// reads the thread shown now. `reading_` is cleared first, or that reload would only queue itself.
void DetailsModel::didRead(Snapshot read, std::uint64_t generation) {
    reading_ = false;
    if (generation == generation_) {
        // Copied out because `read` is moved from on the next line.
        std::optional<std::filesystem::path> transcript = read.transcript;
        snapshot_.set(std::move(read));
        loaded_.set(true);
        remember();
        watchTranscript(transcript);
        refreshGit();
    }
    if (readAgain_ || generation != generation_) {
        readAgain_ = false;
        reload();
    }
}

// Keeps the most recently used threads; the map and the order list hold the same keys. With a
// limit of 2, showing A, B, A and then C drops B.
void DetailsModel::remember() {
    const std::optional<Shown>& current = shown_.peek();
    if (!current) return;
    recent_[current->thread] = Remembered{snapshot_.peek(), git_.peek()};
    std::erase(recentOrder_, current->thread);
    recentOrder_.push_back(current->thread);
    if (recentOrder_.size() > recentLimit) {
        recent_.erase(recentOrder_.front());
        recentOrder_.pop_front();
    }
}

// Watches the transcript's own folder once it is known, and until then the whole projects folder,
// where it may still appear. The registry is watched alongside.
void DetailsModel::watchTranscript(const std::optional<std::filesystem::path>& transcript) {
    std::optional<std::filesystem::path> target;
    if (transcript)
        target = transcript->parent_path();
    else if (shown_.peek())
        target = reader_->projects();
    const bool all = target && isFolder(*target) && isFolder(reader_->registry());
    // A running watch on the same target is kept, unless it began while a folder was missing and
    // both exist now; then it is started anew.
    if (target == watching_ && watch_ && watch_->isRunning() && (watchingAll_ || !all)) {
        retryWhileMissing(all);
        return;
    }
    stop();
    watching_ = target;
    if (!target) return;
    watchingAll_ = all;
    // Must follow stop(), which clears the retry.
    retryWhileMissing(all);
    std::shared_ptr<PluginScope> scope = scope_.lock();
    if (!scope) return;
    watch_ = scope->watch({URL::fileURL(target->string()), URL::fileURL(reader_->registry().string())}, watchLatency,
                           [weak = weak_from_this()](const std::vector<std::string>& paths) {
                               if (auto self = weak.lock()) self->changed(paths);
                           });
}

// The retry calls reload(), whose result comes back here through watchTranscript(), so the
// attempts repeat until both folders exist or no thread is shown.
void DetailsModel::retryWhileMissing(bool allThere) {
    missingRetry_ = nullptr;
    if (allThere) return;
    missingRetry_ = MainThread::loop().after(missingFolderRetry, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->missingRetry_ = nullptr;
            self->reload();
        }
    });
}

void DetailsModel::changed(const std::vector<std::string>& paths) {
    const std::optional<Shown>& current = shown_.peek();
    if (!current) return;
    const std::string transcript = current->thread + ".jsonl";
    const std::string registry = reader_->registry().string();
    for (const std::string& path : paths) {
        // One matching path is enough, so a batch of events causes a single reload.
        if (path.ends_with(transcript) || path.starts_with(registry)) return reload();
    }
}

void DetailsModel::stop() {
    missingRetry_ = nullptr;
    if (watch_) watch_->stop();
    watch_.reset();
}

// `gitRunning_` covers both a read under way and a wait for the interval to pass, so a second
// timer or read can't start beside the first.
void DetailsModel::refreshGit() {
    std::optional<std::string> folder = snapshot_.peek().detail ? snapshot_.peek().detail->cwd : std::nullopt;
    if (!folder && shown_.peek()) folder = shown_.peek()->folder;
    if (!folder) return;
    if (folder != gitFolder_) {
        gitFolder_ = folder;
        lastGit_.reset();
    }
    if (gitRunning_) {
        gitAgain_ = true;
        return;
    }
    rt::MainLoop& loop = MainThread::loop();
    const rt::Clock::MonotonicTime now = loop.clock().monotonicNow();
    if (lastGit_ && now - *lastGit_ < gitInterval) {
        gitRunning_ = true;
        // Waits only for the rest of the interval: with an interval of 10 seconds and a read
        // started 4 seconds ago, that is 6.
        gitDelay_ = loop.after(gitInterval - (now - *lastGit_), [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->gitDelay_ = nullptr;
                // Cleared before the call, which would otherwise only set `gitAgain_` and return.
                self->gitRunning_ = false;
                self->refreshGit();
            }
        });
        return;
    }
    gitRunning_ = true;
    lastGit_ = now;
    const std::uint64_t generation = generation_;
    rt::Poster poster = loop.poster();
    reader_->git(*folder, [weak = weak_from_this(), poster, generation, folder = *folder](std::optional<GitStatus> status) {
        poster.post([weak, generation, folder, status = std::move(status)] {
            auto self = weak.lock();
            if (!self) return;
            self->gitRunning_ = false;
            // The status counts only if neither the thread nor the folder changed during the read,
            // and the cache is renewed only when set() returns true.
            if (self->generation_ == generation && self->gitFolder_ == folder && self->git_.set(status))
                self->remember();
            // Runs after a stale result too: a thread switched to during the read gets its own
            // status here.
            if (self->gitAgain_) {
                self->gitAgain_ = false;
                self->refreshGit();
            }
        });
    });
}

// Uses the same order as refreshGit(), the transcript's folder before the tab's. The two must stay
// in step, or the changes opened could belong to another folder than the summary.
std::optional<std::string> DetailsModel::threadFolder() const {
    const Snapshot& current = snapshot_.peek();
    if (current.detail && current.detail->cwd) return current.detail->cwd;
    return shown_.peek() ? shown_.peek()->folder : std::nullopt;
}

}  // namespace vexo::dossier
