#pragma once

// A result of a search provider (Contribution::SearchProvider): what the host's search shows for
// one match, with the action it performs when picked. Main thread.

#include "Kit/Export.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

struct SearchResult {
    std::string id;  // unique within one provider's answer
    std::string title;
    std::optional<std::string> subtitle;
    std::string symbol;          // a symbol image name
    std::function<void()> open;  // performs the result's action
};

// Whether what a person typed finds an item shown by these texts: every word of the query is in
// one of them, whatever the letter case. A query of white space alone finds nothing. For providers
// whose items hold nothing more to match than what their results show.
VEXO_EXPORT bool searchMatches(std::string_view query, std::initializer_list<std::string_view> texts);

}  // namespace vexo
