#pragma once

// The host's thread list indexed by working folder, so a row finds the thread in its lane without
// a pass over thousands of threads each time it is drawn: made once per change of the list. A
// plain value; any thread.

#include "Kit/Threads.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::mergeway {

class ThreadsByFolder {
public:
    ThreadsByFolder() = default;
    explicit ThreadsByFolder(std::vector<ThreadSummary> threads);

    // The first thread in the list's order whose folder is `folder` or lies below it (the folder,
    // then "/"); plain text comparisons.
    std::optional<ThreadSummary> first(const std::string& folder) const;

private:
    std::vector<ThreadSummary> threads_;
    std::vector<std::pair<std::string, std::size_t>> byFolder_;  // folder and place in the list, sorted
};

}  // namespace vexo::mergeway
