// Watching other agents' thread roots and re-reading their threads from the host.

#include "AgentThreadSource.h"

#include "TranscriptIndex.h"

namespace vexo::strands {

namespace {

constexpr auto agentRootsDebounce = std::chrono::seconds(1);
constexpr auto agentRootsWatchLatency = std::chrono::seconds(1);

}  // namespace

AgentThreadSource::AgentThreadSource(rt::MainLoop& loop, std::shared_ptr<SessionsAccess> sessions, Changed changed)
    : loop_(loop), sessions_(std::move(sessions)), changed_(std::move(changed)), firstRead_(loop) {}

AgentThreadSource::~AgentThreadSource() { stop(); }

void AgentThreadSource::restart() {
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
    watch(sessions_->threadRoots());
    read();
}

void AgentThreadSource::refresh() { schedule(); }

void AgentThreadSource::stop() {
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
    if (pending_) std::exchange(pending_, nullptr)();
    if (reading_) reading_->cancel();
    firstRead_.open();  // nothing more will come to wait for
}

void AgentThreadSource::watch(const std::vector<URL>& roots) {
    // Homes not made yet (the CLI never ran) are watched for, so their first threads appear.
    std::vector<std::string> paths;
    for (const URL& root : roots) paths.push_back(root.isFileURL() ? root.path() : root.string());
    if (paths.empty()) return;
    stream_ = std::make_unique<rt::FolderWatch>(
        loop_, std::move(paths), rt::FolderWatch::Options{.latency = agentRootsWatchLatency, .recursive = true},
        [weak = weak_from_this()](const rt::FolderWatch::Changes& changes) {
            auto self = weak.lock();
            if (self && self->sessions_->threadsChanged(changes.paths)) self->schedule();
        });
}

void AgentThreadSource::schedule() {
    if (pending_) std::exchange(pending_, nullptr)();
    pending_ = loop_.after(agentRootsDebounce, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->pending_ = nullptr;
            self->read();
        }
    });
}

void AgentThreadSource::read() {
    if (reading_) {
        again_ = true;
        return;
    }
    reading_.emplace();
    auto ask = [](std::weak_ptr<AgentThreadSource> weak, std::shared_ptr<SessionsAccess> sessions,
                  Date since) -> rt::Task<void> {
        std::vector<AgentThread> threads =
            co_await sessions->threads(since, static_cast<std::int64_t>(TranscriptIndex::recentLimit));
        if (auto self = weak.lock()) self->received(std::move(threads));
    };
    rt::spawn(loop_, ask(weak_from_this(), sessions_, loop_.clock().wallNow() - TranscriptIndex::recentWindow),
              reading_->token(), [weak = weak_from_this()](std::exception_ptr error) {
                  auto self = weak.lock();
                  if (error && self) {
                      self->reading_.reset();
                      if (!self->readAgain()) self->firstRead_.open();  // a failed read is all there is
                  }
              });
}

void AgentThreadSource::received(std::vector<AgentThread> threads) {
    reading_.reset();
    if (threads != last_) {
        last_ = std::move(threads);
        changed_(last_);
    }
    // A read asked for while this one ran (the providers changed as the plug-ins loaded) holds
    // what the waiting callers need: they wait for that one.
    if (!readAgain()) firstRead_.open();
}

bool AgentThreadSource::readAgain() {
    if (!again_) return false;
    again_ = false;
    read();
    return true;
}

}  // namespace vexo::strands
