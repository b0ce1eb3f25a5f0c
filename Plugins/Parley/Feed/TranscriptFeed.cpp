// The transcript feed: the search on ticks, the watch on the followed file, the reads on the
// queue "vexo.chat.read" and their delivery on the main thread.

#include "Feed/TranscriptFeed.h"

#include "Transcripts/Locate.h"
#include "Transcripts/Reader.h"

#include "Runtime/Background.h"
#include "Runtime/Cancellation.h"
#include "Runtime/FileWatch.h"
#include "Runtime/MainLoop.h"
#include "Runtime/SerialQueue.h"
#include "Runtime/Task.h"
#include "Runtime/ThreadPool.h"

#include <chrono>
#include <functional>
#include <system_error>
#include <utility>

namespace vexo::parley {

namespace {

using transcripts::Located;

// While no file is followed, a tick starts a background search; its answer picks a reader, sets
// `url` and starts a watch. From then on ticks and watch events both queue reads, and each read
// posts its result to the main loop, where `deliver` sets the observables. The callbacks hold
// `self_` weakly and lock it before touching the feed, and `stopped_` turns away whatever still
// arrives after `stop()`.
constexpr std::chrono::seconds feedTick{1};
// The first search and every sixth after it look everywhere.
constexpr int searchesPerWideSearch = 6;

// The error code overload keeps a filesystem failure from throwing: such a path counts as absent,
// and a tick then goes back to searching.
bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

// The parameters are taken by value because the coroutine is suspended while the search runs and
// must own them until then. If the search throws, `answered` is not called.
rt::Task<void> searchTranscript(std::function<void(const std::optional<Located>&)> answered, std::string thread,
                                std::optional<std::string> agent, std::optional<std::string> folder, bool everywhere) {
    auto search = [thread = std::move(thread), agent = std::move(agent), folder = std::move(folder), everywhere] {
        return transcripts::Locate::log(thread, agent, folder, everywhere);
    };
    auto searching = rt::background(std::move(search));
    std::optional<Located> answer = co_await std::move(searching);
    answered(answer);
}

}  // namespace

TranscriptFeed::TranscriptFeed(rt::MainLoop& loop, std::string thread, std::optional<std::string> folder,
                               std::optional<std::string> agent)
    : agent(std::move(agent)),
      folder(std::move(folder)),
      loop_(loop),
      thread_(std::move(thread)),
      queue_(std::make_unique<rt::SerialQueue>("vexo.chat.read", rt::ThreadPool::shared())) {
    timer_ = loop_.every(feedTick, [weak = std::weak_ptr(self_)] {
        if (std::shared_ptr<TranscriptFeed*> self = weak.lock()) (*self)->tick();
    });
    // Runs at once, so the first search does not wait a second for the timer.
    tick();
}

TranscriptFeed::~TranscriptFeed() {
    stop();
    // From here no weak pointer locks, so a callback already queued on the main loop finds no feed
    // and returns.
    self_.reset();
}

void TranscriptFeed::tick() {
    if (stopped_) return;
    if (const std::optional<std::filesystem::path>& file = url.peek()) {
        // Reads even while a watch runs, so a missed event or a watch that did not start delays
        // new lines by about one tick.
        if (fileExists(*file)) {
            read();
            return;
        }
        // The file is gone: the same tick goes on to search again, while the entries delivered so
        // far stay.
        source_.reset();
        url.set(std::nullopt);
    }
    if (looking_) return;
    // Counts searches, not seconds: `looks_` 0, 6 and 12 search everywhere, 1 to 5 do not. It is
    // not reset when a followed file vanishes.
    bool everywhere = looks_ % searchesPerWideSearch == 0;
    ++looks_;
    looking_ = true;
    auto answered = [weak = std::weak_ptr(self_)](const std::optional<Located>& answer) {
        if (std::shared_ptr<TranscriptFeed*> self = weak.lock()) (*self)->found(answer);
    };
    rt::spawn(loop_, searchTranscript(std::move(answered), thread_, agent.peek(), folder, everywhere), search_.token(),
              [weak = std::weak_ptr(self_)](std::exception_ptr error) {
                  std::shared_ptr<TranscriptFeed*> self = weak.lock();
                  // A failed search never reached `found`, so the flag is cleared here; left set,
                  // it would block every later search.
                  if (error && self) (*self)->looking_ = false;
              });
}

void TranscriptFeed::found(const std::optional<Located>& answer) {
    looking_ = false;
    if (stopped_ || !answer || url.peek()) return;
    agent.set(answer->agent);
    // The same agent keeps its reader. A new one also makes `read` drop results still on their way
    // from the old one.
    if (!reader_ || reader_->agent() != answer->agent) reader_ = std::make_shared<transcripts::Reader>(answer->agent);
    // Must come before `read`, which returns at once without a `url`.
    url.set(answer->file);
    watch(answer->file);
    read();
}

void TranscriptFeed::watch(const std::filesystem::path& file) {
    auto event = [weak = std::weak_ptr(self_)](const rt::FileWatch::Events& events) {
        std::shared_ptr<TranscriptFeed*> self = weak.lock();
        if (!self) return;
        TranscriptFeed& feed = **self;
        if (feed.stopped_ || !feed.source_) return;
        if (events.deleted || events.renamed) {
            feed.source_.reset();
            // A file at the path again: it was replaced, and is followed on.
            if (const std::optional<std::filesystem::path>& followed = feed.url.peek();
                followed && fileExists(*followed))
                feed.watch(*followed);
        }
        feed.read();
    };
    source_ = std::make_unique<rt::FileWatch>(loop_, file.string(), std::move(event));
    if (!source_->isRunning()) source_.reset();  // the tick reads on its own
}

void TranscriptFeed::read() {
    if (stopped_ || !reader_ || !url.peek()) return;
    // The closure runs on the queue, so it owns copies of the path and the shared pointers and
    // uses the feed only after posting back.
    auto fold = [reader = reader_, file = *url.peek(), halt = halt_, poster = loop_.poster(),
                 weak = std::weak_ptr(self_)] {
        std::optional<transcripts::LogContent> content = reader->fold(file, halt.get());
        if (!content) return;
        poster.post([weak, reader, content = std::move(*content)] {
            std::shared_ptr<TranscriptFeed*> self = weak.lock();
            if (!self || (*self)->stopped_ || (*self)->reader_ != reader) return;
            (*self)->deliver(content);
        });
    };
    queue_->execute(std::move(fold));
}

void TranscriptFeed::deliver(const transcripts::LogContent& content) {
    bool changed = entries.set(content.entries);
    model.set(content.model);
    cwd.set(content.cwd);
    // `set` stands left of `||` so that the title is stored even when the entries already changed.
    changed = title.set(content.title) || changed;
    if (changed) version.set(version.peek() + 1);
}

void TranscriptFeed::stop() {
    if (stopped_) return;
    stopped_ = true;
    looking_ = false;
    if (timer_) std::exchange(timer_, nullptr)();
    source_.reset();
    search_.cancel();
    // Raised before the queue is released, so the wait below is cut short.
    halt_->store(true);
    queue_.reset();  // waits for the read under way, which ends at its next line
}

}  // namespace vexo::parley
