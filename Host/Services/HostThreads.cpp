// The shared thread list, its announcements and the thread mover.

#include "Host/HostThreads.h"

#include <algorithm>
#include <set>

namespace vexo::host {

namespace {

// Joins the threads each plug-in publishes into one list and passes moves to mover_, or to
// refuse() when there is none. The unreachable co_return is what makes refuse() a coroutine.
rt::Task<std::string> refuse() {
    throw ThreadMoveError("No plug-in that moves threads is loaded.");
    co_return std::string();
}

}  // namespace

std::vector<ThreadSummary> HostThreads::all() {
    std::vector<ThreadSummary> threads;
    std::set<std::string> seen;
    for (const auto& [plugin, list] : lists_)
        for (const ThreadSummary& thread : list)
            if (seen.insert(thread.id).second) threads.push_back(thread);
    return threads;
}

// An empty list removes the plug-in's entry, so lists_ holds no empty lists. Observers fire only
// on a real change: publishing an equal list, or nothing twice, is silent.
void HostThreads::publish(const std::vector<ThreadSummary>& threads, const std::string& plugin) {
    auto found = std::ranges::find_if(lists_, [&](const auto& entry) { return entry.first == plugin; });
    if (found == lists_.end()) {
        if (threads.empty()) return;
        lists_.emplace_back(plugin, threads);
    } else if (threads.empty()) {
        lists_.erase(found);
    } else if (found->second == threads) {
        return;
    } else {
        found->second = threads;
    }
    observers_.fire();
}

rt::Task<std::string> HostThreads::move(std::string thread, std::string folder) {
    if (!mover_) return refuse();
    return mover_(std::move(thread), std::move(folder));
}

}  // namespace vexo::host
