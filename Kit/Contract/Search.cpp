// Matching a typed query against the texts of an item.

#include "Kit/Search.h"

#include "Base/TextCase.h"

#include <vector>

namespace vexo {

// Lowercases the query and the texts, cuts the query at spaces, tabs and line breaks, and asks
// that each word occur somewhere in at least one text. The words may be spread over several texts
// in any order: "tab new" matches the texts "New" and "My Tabs".
bool searchMatches(std::string_view query, std::initializer_list<std::string_view> texts) {
    std::string typed = base::lowercased(query);
    std::vector<std::string> lowered;
    lowered.reserve(texts.size());
    for (std::string_view text : texts) lowered.push_back(base::lowercased(text));
    bool anyWord = false;
    std::size_t at = 0;
    while (true) {
        at = typed.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) break;
        std::size_t end = typed.find_first_of(" \t\r\n", at);
        std::string_view word = std::string_view(typed).substr(at, end == std::string::npos ? std::string::npos : end - at);
        bool found = false;
        for (const std::string& text : lowered)
            if (text.find(word) != std::string::npos) found = true;
        if (!found) return false;
        anyWord = true;
        if (end == std::string::npos) break;
        at = end;
    }
    // Still false when the query was empty or only white space, so such a query matches nothing.
    return anyWord;
}

}  // namespace vexo
