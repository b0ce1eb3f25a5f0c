// An in-memory shared thread list that records every call.

#include "Testing/FakeThreads.h"

namespace vexo::testing {

// Keeps one thread list per plugin and joins them all on reading. Calls and their arguments are
// recorded before observers fire or a mover runs, so a handler already sees the record. Deletions
// and moves are only announced: the published lists stay as they are until a plugin publishes
// again.
std::vector<ThreadSummary> FakeThreads::all() {
    calls.push_back("all");
    std::vector<ThreadSummary> threads;
    for (const auto& [plugin, list] : published) threads.insert(threads.end(), list.begin(), list.end());
    return threads;
}

void FakeThreads::publish(const std::vector<ThreadSummary>& threads, const std::string& plugin) {
    calls.push_back("publish");
    publications.push_back({plugin, threads});
    // An empty list removes the plugin's entry, so published holds only plugins with threads. The
    // publication is recorded and the observers fire in both cases.
    if (threads.empty()) published.erase(plugin);
    else published[plugin] = threads;
    observers_.fire();
}

Off FakeThreads::observe(std::function<void()> handler) {
    calls.push_back("observe");
    return observers_.add(std::move(handler));
}

void FakeThreads::announceDeleted(const std::vector<std::string>& threads) {
    calls.push_back("announceDeleted");
    deletions.push_back(threads);
    deletedObservers_.fire(threads);
}

Off FakeThreads::observeDeleted(std::function<void(const std::vector<std::string>&)> handler) {
    calls.push_back("observeDeleted");
    return deletedObservers_.add(std::move(handler));
}

rt::Task<std::string> FakeThreads::move(std::string thread, std::string folder) {
    calls.push_back("move");
    moves.push_back({thread, folder});
    // The attempt is already in moves, so a test can see a move that was refused.
    if (!mover) throw ThreadMoveError("Nothing moves threads yet.");
    // The copy lives as long as this coroutine, so setMover can replace the mover while the move
    // is awaited without destroying the callable in use.
    ThreadMover current = mover;
    co_return co_await current(std::move(thread), std::move(folder));
}

void FakeThreads::setMover(ThreadMover newMover) {
    calls.push_back("setMover");
    mover = std::move(newMover);
    // Counts each call, including one that clears the mover.
    ++moverChanges;
}

void FakeThreads::announceMoved(const std::string& thread, const std::string& folder) {
    calls.push_back("announceMoved");
    announcedMoves.push_back({thread, folder});
    movedObservers_.fire(thread, folder);
}

Off FakeThreads::observeMoved(std::function<void(const std::string&, const std::string&)> handler) {
    calls.push_back("observeMoved");
    return movedObservers_.add(std::move(handler));
}

}  // namespace vexo::testing
