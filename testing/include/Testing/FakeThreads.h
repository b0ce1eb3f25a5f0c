#pragma once

// An in-memory shared thread list for plug-in tests: the lists each plug-in published (`all` joins
// them in plug-in id order), the announcements made, the installed mover, and a record of every
// call. Observers are told as the host would tell them.

#include "Kit/Threads.h"
#include "Runtime/ObserverList.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexo::testing {

class FakeThreads : public ThreadsAccess {
public:
    struct Publication {
        std::string plugin;
        std::vector<ThreadSummary> threads;
    };
    struct Move {
        std::string thread;
        std::string folder;
    };

    // Requirement names in the order called.
    std::vector<std::string> calls;
    std::map<std::string, std::vector<ThreadSummary>> published;  // by plug-in; empty lists withdrawn
    std::vector<Publication> publications;                        // every publish call
    std::vector<std::vector<std::string>> deletions;               // every announceDeleted
    std::vector<Move> moves;                                      // every move asked
    std::vector<Move> announcedMoves;                             // every announceMoved
    ThreadMover mover;                                            // the installed one, if any
    int moverChanges = 0;

    std::size_t observerCount() const { return observers_.size(); }

    std::vector<ThreadSummary> all() override;
    void publish(const std::vector<ThreadSummary>& threads, const std::string& plugin) override;
    Off observe(std::function<void()> handler) override;
    void announceDeleted(const std::vector<std::string>& threads) override;
    Off observeDeleted(std::function<void(const std::vector<std::string>&)> handler) override;
    // Through the installed mover; without one it fails with "Nothing moves threads yet.".
    rt::Task<std::string> move(std::string thread, std::string folder) override;
    void setMover(ThreadMover mover) override;
    void announceMoved(const std::string& thread, const std::string& folder) override;
    Off observeMoved(std::function<void(const std::string&, const std::string&)> handler) override;

private:
    rt::ObserverList<> observers_;
    rt::ObserverList<const std::vector<std::string>&> deletedObservers_;
    rt::ObserverList<const std::string&, const std::string&> movedObservers_;
};

}  // namespace vexo::testing
