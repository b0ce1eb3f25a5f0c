#pragma once

// The sidebar's search: a prompt matches when its title, relative path or body holds the query as
// typed, trimmed of spaces and tabs, without regard to case, a composed and a decomposed accented
// letter counting as one. The lower-cased, composed texts are made once, when a prompt is read or
// written, so a keystroke only searches. Pure functions; any thread.

#include <string>
#include <string_view>

namespace cuebook {

struct Prompt;

struct SearchTexts {
    std::string title;
    std::string relative;
    std::string body;
    friend bool operator==(const SearchTexts&, const SearchTexts&) = default;
};

SearchTexts searchTexts(std::string_view title, std::string_view relative, std::string_view body);
// The typed text as the texts are kept: trimmed of spaces and tabs, lower-cased, composed.
std::string searchQuery(std::string_view typed);
// An empty query matches every prompt.
bool matches(const Prompt& prompt, std::string_view query);

}  // namespace cuebook
