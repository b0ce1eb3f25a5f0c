// Finding the first thread that works in a folder or below it.

#include "ThreadsByFolder.h"

#include <algorithm>

namespace vexo::mergeway {

ThreadsByFolder::ThreadsByFolder(std::vector<ThreadSummary> threads) : threads_(std::move(threads)) {
    for (std::size_t i = 0; i < threads_.size(); ++i)
        if (threads_[i].folder) byFolder_.emplace_back(*threads_[i].folder, i);
    std::ranges::sort(byFolder_);
}

std::optional<ThreadSummary> ThreadsByFolder::first(const std::string& folder) const {
    // Sorted as text, the folder itself is one run and everything below it ("folder/...") another:
    // between them lie names such as "folder-2", which are not below it.
    std::optional<std::size_t> found;
    auto earliest = [&](const std::string& from, const std::string& to) {
        auto begin = std::ranges::lower_bound(byFolder_, std::pair<std::string, std::size_t>(from, 0));
        auto end = std::ranges::lower_bound(byFolder_, std::pair<std::string, std::size_t>(to, 0));
        for (auto it = begin; it != end; ++it)
            if (!found || it->second < *found) found = it->second;
    };
    earliest(folder, folder + '\0');
    earliest(folder + "/", folder + "0");  // '0' follows '/'
    if (!found) return std::nullopt;
    return threads_[*found];
}

}  // namespace vexo::mergeway
