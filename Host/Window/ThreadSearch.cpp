// Finding threads of the shared list by their titles and last prompts.

#include "Window/ThreadSearch.h"

#include "Host/Workspace.h"

#include "Base/TextCase.h"

#include <algorithm>
#include <filesystem>

namespace vexo::host {

namespace {

constexpr std::size_t kMostResults = 20;

// A coroutine of its own, so that it holds its arguments and not the provider's closure.
rt::Task<std::vector<SearchResult>> answer(std::vector<ThreadSummary> threads, std::string query, std::weak_ptr<Workspace> workspace) {
    // The results refer to nothing in `threads`, so the list can go when the coroutine ends.
    co_return searchThreads(threads, query, std::move(workspace));
}

}  // namespace

std::vector<SearchResult> searchThreads(const std::vector<ThreadSummary>& threads, const std::string& query,
                                        std::weak_ptr<Workspace> workspace) {
    const std::string typed = base::lowercased(query);
    // An empty text is found in every title, so a blank query has to stop here. Other queries keep
    // their outer spaces.
    if (typed.find_first_not_of(" \t") == std::string::npos) return {};
    // Pointers into the caller's list, valid for this call only; the results below copy what they
    // need.
    std::vector<const ThreadSummary*> found;
    for (const ThreadSummary& thread : threads)
        if (base::lowercased(thread.title).find(typed) != std::string::npos ||
            (thread.lastPrompt && base::lowercased(*thread.lastPrompt).find(typed) != std::string::npos))
            found.push_back(&thread);
    // Newest first, with the list's order kept for equal times. Sorting comes before the cut, so
    // the newest 20 matches remain.
    std::ranges::stable_sort(found, [](const ThreadSummary* a, const ThreadSummary* b) { return a->updated > b->updated; });
    if (found.size() > kMostResults) found.resize(kMostResults);
    std::vector<SearchResult> results;
    for (const ThreadSummary* thread : found) {
        // Folder "/work/site" with agent "helper" gives "site · helper"; with only one of them the
        // separator is left out.
        std::string detail = thread->folder ? std::filesystem::path(*thread->folder).filename().string() : std::string();
        if (!thread->agent.empty()) detail += (detail.empty() ? "" : " · ") + thread->agent;
        // Holds the workspace weakly, so a result kept after the workspace is gone does nothing
        // when opened.
        auto open = [workspace, id = thread->id, folder = thread->folder, title = thread->title] {
            if (auto live = workspace.lock()) live->openThread(id, folder, title, ThreadPlacement::automatic);
        };
        results.push_back(SearchResult{thread->id, thread->title.empty() ? thread->id : thread->title,
                                       detail.empty() ? std::nullopt : std::optional(detail), "bubble.left", std::move(open)});
    }
    return results;
}

void registerThreadSearch(PluginScope& hostScope, std::shared_ptr<ThreadsAccess> threads, std::weak_ptr<Workspace> workspace) {
    // The list is fetched anew for each query, so threads added since registration are found too.
    hostScope.searchProvider("threads", "Threads", 0,
                             [threads, workspace](std::string query) { return answer(threads->all(), std::move(query), workspace); });
}

}  // namespace vexo::host
