#pragma once

// Follows one thread's transcript: searches for the file every second until it exists (everywhere,
// Codex rollouts included, on the first search and every sixth after it), then watches it and reads
// what it gains on a serial queue, handing each change to the main thread as shared, immutable
// entries. A pass that parsed nothing delivers nothing. `stop()` ends the timer, the watch, the
// reads and every late answer: a stopped feed reads no more and holds no descriptor.
//
// Main thread only; the search and the reads run elsewhere and refer to the feed weakly.

#include "Transcripts/Log.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Observable.h"
#include "Runtime/Off.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vexo::rt {
class FileWatch;
class MainLoop;
class SerialQueue;
}  // namespace vexo::rt

namespace vexo::transcripts {
class Reader;
struct Located;
}  // namespace vexo::transcripts

namespace vexo::parley {

class TranscriptFeed {
public:
    // Starts the one-second tick and runs the first tick at once.
    TranscriptFeed(rt::MainLoop& loop, std::string thread, std::optional<std::string> folder,
                   std::optional<std::string> agent);
    ~TranscriptFeed();
    TranscriptFeed(const TranscriptFeed&) = delete;
    TranscriptFeed& operator=(const TranscriptFeed&) = delete;

    rt::Observable<transcripts::Entries> entries;
    rt::Observable<std::optional<std::string>> model;
    rt::Observable<std::optional<std::string>> title;
    rt::Observable<std::optional<std::string>> cwd;
    // The transcript followed; none while searching.
    rt::Observable<std::optional<std::filesystem::path>> url;
    // "claude" or "codex" once a file was found; the agent given until then.
    rt::Observable<std::optional<std::string>> agent;
    // Raised by every delivered change of the entries or the title.
    rt::Observable<std::uint64_t> version;

    // The thread's folder; the next search uses a changed one.
    std::optional<std::string> folder;

    const std::string& thread() const { return thread_; }
    int looks() const { return looks_; }
    bool looking() const { return looking_; }
    bool isStopped() const { return stopped_; }

    // Reads the followed file now; nothing without one.
    void read();
    // Ends the tick, the watch and the reads; answers and reads under way are dropped. Returns once
    // no read is under way.
    void stop();

private:
    void tick();
    void found(const std::optional<transcripts::Located>& answer);
    void watch(const std::filesystem::path& file);
    void deliver(const transcripts::LogContent& content);

    rt::MainLoop& loop_;
    const std::string thread_;
    std::shared_ptr<transcripts::Reader> reader_;
    std::unique_ptr<rt::FileWatch> source_;
    std::unique_ptr<rt::SerialQueue> queue_;
    rt::Off timer_;
    rt::CancellationSource search_;
    int looks_ = 0;
    bool looking_ = false;
    bool stopped_ = false;
    // Set by stop(): a read under way ends between lines.
    std::shared_ptr<std::atomic<bool>> halt_ = std::make_shared<std::atomic<bool>>(false);
    // What the timer, the watch, the search and the reads hold: gone with the feed.
    std::shared_ptr<TranscriptFeed*> self_ = std::make_shared<TranscriptFeed*>(this);
};

}  // namespace vexo::parley
