// The shared thread list: its entry, the thread service's defaults, the null thread service and
// the scope's members that publish, observe and announce.

#include "Kit/Threads.h"

#include "Kit/PluginScope.h"

#include "Hashing.h"

namespace vexo {

namespace {

// The task keeps the service alive, not the scope.
rt::Task<std::string> moveThrough(std::shared_ptr<ThreadsAccess> threads, std::string thread, std::string folder) {
    co_return co_await threads->move(std::move(thread), std::move(folder));
}

}  // namespace

ThreadMoveError::~ThreadMoveError() = default;

ThreadsAccess::~ThreadsAccess() = default;

rt::Task<std::string> ThreadsAccess::move(std::string, std::string) {
    throw ThreadMoveError("Moving threads needs a newer VEXO.");
    co_return std::string();
}

void ThreadsAccess::setMover(ThreadMover) {}

void ThreadsAccess::announceMoved(const std::string&, const std::string&) {}

Off ThreadsAccess::observeMoved(std::function<void(const std::string&, const std::string&)>) {
    return [] {};
}

std::shared_ptr<NoThreads> NoThreads::shared() {
    static const std::shared_ptr<NoThreads> instance = std::make_shared<NoThreads>();
    return instance;
}

NoThreads::~NoThreads() = default;

std::vector<ThreadSummary> NoThreads::all() { return {}; }

void NoThreads::publish(const std::vector<ThreadSummary>&, const std::string&) {}

Off NoThreads::observe(std::function<void()>) {
    return [] {};
}

void NoThreads::announceDeleted(const std::vector<std::string>&) {}

Off NoThreads::observeDeleted(std::function<void(const std::vector<std::string>&)>) {
    return [] {};
}

std::shared_ptr<ThreadsAccess> PluginScope::threads() { return host_->threads(); }

void PluginScope::publishThreads(const std::vector<ThreadSummary>& threads) {
    host_->threads()->publish(threads, pluginID_);
    // A list published through a scope that is gone is withdrawn at once, also when the scope
    // published before it went: a late task of an unloaded plug-in leaves no threads behind.
    if (publishesThreads_ && !isDisposed_) return;
    publishesThreads_ = true;
    // Once per live scope: withdraws the plug-in's list when the scope goes.
    onDispose([host = host_, plugin = pluginID_] { host->threads()->publish({}, plugin); });
}

void PluginScope::onThreadsChange(std::function<void()> handler) {
    onDispose(host_->threads()->observe(std::move(handler)));
}

void PluginScope::announceThreadsDeleted(const std::vector<std::string>& threads) {
    if (threads.empty()) return;
    host_->threads()->announceDeleted(threads);
}

void PluginScope::onThreadsDeleted(std::function<void(const std::vector<std::string>& threads)> handler) {
    onDispose(host_->threads()->observeDeleted(std::move(handler)));
}

void PluginScope::handleThreadMoves(ThreadMover mover) {
    host_->threads()->setMover(std::move(mover));
    onDispose([host = host_] { host->threads()->setMover(nullptr); });
}

void PluginScope::announceThreadMoved(const std::string& thread, const std::string& folder) {
    host_->threads()->announceMoved(thread, folder);
}

void PluginScope::onThreadMoved(std::function<void(const std::string& thread, const std::string& folder)> handler) {
    onDispose(host_->threads()->observeMoved(std::move(handler)));
}

rt::Task<std::string> PluginScope::moveThread(std::string thread, std::string folder) {
    return moveThrough(host_->threads(), std::move(thread), std::move(folder));
}

}  // namespace vexo

std::size_t std::hash<vexo::ThreadSummary>::operator()(const vexo::ThreadSummary& summary) const noexcept {
    return vexo::detail::Hasher()
        .combine(summary.id)
        .combine(summary.agent)
        .combine(summary.title)
        .combine(summary.folder)
        .combineDate(summary.updated)
        .combine(summary.lastPrompt)
        .combine(summary.activity)
        .finish();
}
