#pragma once

// A result of a search provider (Contribution::SearchProvider): what the host's search shows for
// one match, with the action it performs when picked. Main thread.

#include <functional>
#include <optional>
#include <string>

namespace vexo {

struct SearchResult {
    std::string id;  // unique within one provider's answer
    std::string title;
    std::optional<std::string> subtitle;
    std::string symbol;          // a symbol image name
    std::function<void()> open;  // performs the result's action
};

}  // namespace vexo
