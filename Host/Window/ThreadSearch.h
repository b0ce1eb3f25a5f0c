#pragma once

// The host's own search provider "threads": the threads of the shared list whose title or last
// prompt holds what was typed (letter case aside), newest first; picking one opens its thread.
// Main thread.

#include "Kit/PluginScope.h"
#include "Kit/Search.h"
#include "Kit/Threads.h"

#include <string>
#include <vector>

namespace vexo::host {

class Workspace;

void registerThreadSearch(PluginScope& hostScope, std::shared_ptr<ThreadsAccess> threads, std::weak_ptr<Workspace> workspace);

// The results for one query (the provider's answer, apart for the tests).
std::vector<SearchResult> searchThreads(const std::vector<ThreadSummary>& threads, const std::string& query,
                                        std::weak_ptr<Workspace> workspace);

}  // namespace vexo::host
