#pragma once

// The thread index's source of Claude Code threads. It scans the transcripts under the agent's
// configuration home with a `TranscriptIndex`, marks the threads that a live Claude Code process
// runs from the session registrations, and hands the ordered records to its callback whenever they
// change. It watches the "projects" and "sessions" folders and rescans one second after the last
// change, relisting only the project folders that changed; one scan runs at a time, on a
// background thread, and its result comes back on the main loop. Until the first scan has come
// back its (empty) list says nothing: callers that answer from it wait for `firstScan`.
//
// Owned by the threads model through std::shared_ptr; main thread only, except `cache()`, which
// copies the index's entries under its lock.

#include "ThreadRecord.h"
#include "TranscriptIndex.h"

#include "Runtime/Cancellation.h"
#include "Runtime/FolderWatch.h"
#include "Runtime/Gate.h"
#include "Runtime/MainLoop.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::strands {

class ClaudeTranscriptSource : public std::enable_shared_from_this<ClaudeTranscriptSource> {
public:
    using Changed = std::function<void(const std::vector<ThreadRecord>&)>;

    // The Claude Code configuration home, read from the environment on every call.
    static std::filesystem::path home();

    // Scans nothing until started.
    ClaudeTranscriptSource(rt::MainLoop& loop, std::filesystem::path home, TranscriptIndex::Cache cache);
    ~ClaudeTranscriptSource();
    ClaudeTranscriptSource(const ClaudeTranscriptSource&) = delete;
    ClaudeTranscriptSource& operator=(const ClaudeTranscriptSource&) = delete;

    // The index's summaries by transcript path; any thread.
    TranscriptIndex::Cache cache() const { return reader_->snapshot(); }
    const std::filesystem::path& registry() const { return registry_; }
    // Where the transcript of thread `id` working in `folder` lies under this source's home (not
    // checked on disk); nothing for an id that is not a plain file name.
    std::optional<URL> transcript(const std::string& id, const std::string& folder) const;

    // Keeps the callback, scans at once and starts watching. Called once.
    void start(Changed changed);
    // Drops the callback, cancels a scheduled scan, stops the watch and cancels a running scan,
    // which ends after the transcript it is reading and calls nothing.
    void stop();
    // Awaited inside a task: goes on once the first scan has come back (and the callback has had
    // its list), or the source has stopped, or after `limit`. The source must exist when the wait
    // begins.
    rt::detail::GateAwaiter firstScan(rt::Clock::Duration limit) { return firstScan_.wait(limit); }
    bool isSettled() const { return firstScan_.isOpen(); }
    // Rescans every project folder one second from now.
    void refresh();

    const TranscriptIndex& indexForTesting() const { return *reader_; }
    std::size_t scansForTesting() const { return scans_; }
    bool isScanningForTesting() const { return scanning_; }

private:
    void scheduleScan(bool all, const std::set<std::string>& folders);
    void scan();
    void scanned(std::vector<ThreadRecord> records);
    void watch();
    void route(const rt::FolderWatch::Changes& changes);

    rt::MainLoop& loop_;
    std::vector<ThreadRecord> threads_;  // the last list a scan produced
    std::filesystem::path home_;
    std::filesystem::path root_;
    std::filesystem::path registry_;
    std::shared_ptr<TranscriptIndex> reader_;
    std::unique_ptr<rt::FolderWatch> stream_;
    Off pending_;
    Changed changed_;
    bool scanning_ = false;
    bool rescan_ = false;
    bool relistAll_ = true;
    std::set<std::string> relist_;
    std::string rootPath_;
    std::string registryPath_;
    std::size_t scans_ = 0;
    rt::CancellationSource stopped_;
    rt::Gate firstScan_;
};

}  // namespace vexo::strands
