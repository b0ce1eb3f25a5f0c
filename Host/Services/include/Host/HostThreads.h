#pragma once

// The thread list shared between plug-ins: each plug-in's published list is kept apart and `all`
// gives them in the order the plug-ins first published, each thread once (the first publisher's
// entry wins). Deleted and moved threads are announced to observers; moves are carried out by the
// one installed mover (the last installed; removing it leaves none). Main thread.

#include "Kit/Threads.h"
#include "Runtime/ObserverList.h"

#include <string>
#include <utility>
#include <vector>

namespace vexo::host {

class HostThreads : public ThreadsAccess {
public:
    std::vector<ThreadSummary> all() override;
    void publish(const std::vector<ThreadSummary>& threads, const std::string& plugin) override;
    Off observe(std::function<void()> handler) override { return observers_.add(std::move(handler)); }
    void announceDeleted(const std::vector<std::string>& threads) override { deleted_.fire(threads); }
    Off observeDeleted(std::function<void(const std::vector<std::string>&)> handler) override {
        return deleted_.add(std::move(handler));
    }
    // Fails with ThreadMoveError while no mover is installed.
    rt::Task<std::string> move(std::string thread, std::string folder) override;
    void setMover(ThreadMover mover) override { mover_ = std::move(mover); }
    void announceMoved(const std::string& thread, const std::string& folder) override { moved_.fire(thread, folder); }
    Off observeMoved(std::function<void(const std::string&, const std::string&)> handler) override {
        return moved_.add(std::move(handler));
    }

private:
    std::vector<std::pair<std::string, std::vector<ThreadSummary>>> lists_;  // by plug-in, first publication first
    ThreadMover mover_;
    rt::ObserverList<> observers_;
    rt::ObserverList<const std::vector<std::string>&> deleted_;
    rt::ObserverList<const std::string&, const std::string&> moved_;
};

}  // namespace vexo::host
