// Kept search texts and the match.

#include "PromptSearch.h"

#include "Prompt.h"

#include "Base/Normalization.h"
#include "Base/TextCase.h"

namespace cuebook {

namespace {

// Makes the lower-cased, composed forms of a prompt's texts and of the typed query, and matches
// them by plain substring search. Both sides pass through the same function, which is what makes a
// bytewise find enough, so matches() expects a query made by searchQuery().
std::string kept(std::string_view text) { return vexo::base::composed(vexo::base::lowercased(text)); }

}  // namespace

SearchTexts searchTexts(std::string_view title, std::string_view relative, std::string_view body) {
    return {kept(title), kept(relative), kept(body)};
}

std::string searchQuery(std::string_view typed) { return kept(vexo::base::trimHorizontalSpace(typed)); }

bool matches(const Prompt& prompt, std::string_view query) {
    if (query.empty()) return true;
    const SearchTexts& texts = prompt.searchable;
    return texts.title.find(query) != std::string::npos || texts.relative.find(query) != std::string::npos ||
           texts.body.find(query) != std::string::npos;
}

}  // namespace cuebook
