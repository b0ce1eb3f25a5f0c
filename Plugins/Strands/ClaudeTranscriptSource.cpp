// The Claude transcript source: watching, debouncing and coalescing scans of the index.

#include "ClaudeTranscriptSource.h"

#include "Base/TranscriptFolder.h"

#include "Runtime/ThreadPool.h"

#include <climits>
#include <cstdlib>

namespace vexo::strands {

namespace {

// Coalesces folder changes into background scans and reports the thread list only when it differs
// from the last. A change goes from the folder watch to route, which names the project folders to
// relist, on to scheduleScan, which restarts a timer, and then to scan, which hands the index to
// the thread pool. The records come back on the main loop in scanned. What the next scan must
// cover gathers in relistAll_ and relist_, while scanning_ and rescan_ keep two scans from
// overlapping.
constexpr auto transcriptsDebounce = std::chrono::seconds(1);
constexpr auto transcriptsWatchLatency = std::chrono::seconds(1);

// The path with symbolic links resolved; the plain path when that fails.
std::string resolved(const std::filesystem::path& path) {
    char buffer[PATH_MAX];
    // This fails when the folder does not exist, among other cases. The result matters to route,
    // which compares reported paths with it as text prefixes.
    if (::realpath(path.c_str(), buffer)) return buffer;
    return path.string();
}

}  // namespace

std::filesystem::path ClaudeTranscriptSource::home() { return base::claudeHome(); }

std::optional<URL> ClaudeTranscriptSource::transcript(const std::string& id, const std::string& folder) const {
    std::optional<std::filesystem::path> path = base::transcriptPath(id, folder, home_);
    if (!path) return std::nullopt;
    return URL::fileURL(path->string());
}

ClaudeTranscriptSource::ClaudeTranscriptSource(rt::MainLoop& loop, std::filesystem::path home,
                                               TranscriptIndex::Cache cache)
    : loop_(loop),
      home_(home),
      root_(home / "projects"),
      registry_(home / "sessions"),
      reader_(std::make_shared<TranscriptIndex>(std::move(cache))),
      rootPath_(resolved(root_)),
      registryPath_(resolved(registry_)),
      firstScan_(loop) {}

ClaudeTranscriptSource::~ClaudeTranscriptSource() { stop(); }

void ClaudeTranscriptSource::start(Changed changed) {
    changed_ = std::move(changed);
    // Watch first, then list, so a change in between is not missed.
    watch();
    scan();
}

void ClaudeTranscriptSource::stop() {
    changed_ = nullptr;
    stopped_.cancel();
    // Emptied before it is called, so a second stop, such as the one from the destructor, does not
    // cancel twice.
    if (pending_) std::exchange(pending_, nullptr)();
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
    firstScan_.open();  // nothing more will come to wait for
}

void ClaudeTranscriptSource::refresh() { scheduleScan(true, {}); }

void ClaudeTranscriptSource::scheduleScan(bool all, const std::set<std::string>& folders) {
    // A full relist outweighs named folders: scan ignores relist_ while relistAll_ is set, then
    // clears both.
    if (all) relistAll_ = true;
    else relist_.insert(folders.begin(), folders.end());
    if (pending_) std::exchange(pending_, nullptr)();
    // Each request replaces the waiting one, so changes at 0 s and 0.6 s lead to one scan at 1.6
    // s.
    pending_ = loop_.after(transcriptsDebounce, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->pending_ = nullptr;
            self->scan();
        }
    });
}

void ClaudeTranscriptSource::scan() {
    if (scanning_) {
        // relistAll_ and relist_ keep what was asked for meanwhile, and scanned starts the scan
        // that uses it.
        rescan_ = true;
        return;
    }
    scanning_ = true;
    ++scans_;
    // No value means every project folder. An empty set relists none of them, yet the
    // registrations are still read.
    std::optional<std::set<std::string>> only;
    if (!relistAll_) only = relist_;
    relistAll_ = false;
    relist_.clear();
    // The job owns or copies what it uses and holds the source only weakly, so the source may go
    // away during a scan.
    rt::ThreadPool::shared().execute([reader = reader_, root = root_, registry = registry_, only = std::move(only),
                                      now = loop_.clock().wallNow(), poster = loop_.poster(),
                                      cancel = stopped_.token(), weak = weak_from_this()] {
        if (cancel.isCancelled()) return;
        std::vector<ThreadRecord> records = reader->scan(root, TranscriptIndex::live(registry), only, now, cancel);
        if (cancel.isCancelled()) return;
        poster.post([weak, records = std::move(records)]() mutable {
            if (auto self = weak.lock()) self->scanned(std::move(records));
        });
    });
}

void ClaudeTranscriptSource::scanned(std::vector<ThreadRecord> records) {
    scanning_ = false;
    // The list starts empty, so a first scan that finds nothing opens the gate without calling
    // back.
    if (records != threads_) {
        threads_ = std::move(records);
        if (changed_) changed_(threads_);
    }
    firstScan_.open();
    if (rescan_) {
        rescan_ = false;
        scan();
    }
}

void ClaudeTranscriptSource::watch() {
    stream_ = std::make_unique<rt::FolderWatch>(
        loop_, std::vector<std::string>{rootPath_, registryPath_},
        rt::FolderWatch::Options{.latency = transcriptsWatchLatency, .recursive = true},
        [weak = weak_from_this()](const rt::FolderWatch::Changes& changes) {
            if (auto self = weak.lock()) self->route(changes);
        });
}

void ClaudeTranscriptSource::route(const rt::FolderWatch::Changes& changes) {
    if (changes.rescan) {
        scheduleScan(true, {});
        return;
    }
    std::set<std::string> folders;
    for (std::string path : changes.paths) {
        if (path.size() > 1 && path.ends_with('/')) path.pop_back();
        // Registrations need no relisting, but the loop still ends in a scan that reads them
        // again.
        if (path == registryPath_ || path.starts_with(registryPath_ + "/")) continue;
        if (!path.starts_with(rootPath_ + "/")) {
            scheduleScan(true, {});
            return;
        }
        // With the root "/h/projects", the path "/h/projects/a/b.jsonl" leaves "a/b.jsonl" and so
        // names the folder "a".
        std::string_view rest = std::string_view(path).substr(rootPath_.size() + 1);
        std::string_view name = rest.substr(0, rest.find('/'));
        if (name.empty()) {
            scheduleScan(true, {});
            return;
        }
        folders.emplace(name);
    }
    scheduleScan(false, folders);
}

}  // namespace vexo::strands
