#pragma once

// The text rules of prompt files: the leading frontmatter block, the display title, the file name
// made from a title, and the order of prompts and sections. Pure functions; any thread.

#include "Prompt.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cuebook {

// The key-value pairs of a leading "---" block, read as plain text (no YAML): a later equal key
// wins, lines without a value are ignored, and a block that never closes runs to the end.
std::map<std::string, std::string> frontmatter(std::string_view text);

// The frontmatter's "name", else the first "# " heading among the first 40 non-empty lines, else
// the file's name: a skill's or global file's folder name, or the name with "-" as spaces,
// capitalised.
std::string titleOf(std::string_view text, const std::filesystem::path& file);

// The title lower-cased, every scalar that is no letter, mark or number as a separator, separators
// collapsed to single "-" and none at either end, cut to 60 characters. Empty when nothing is left.
std::string slug(std::string_view title);

// Sections in list order of their folder names compared as code points; a prefix comes first.
bool sectionLess(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Sorts stably by section, then by title (locale-aware, case-insensitive).
void sortPrompts(std::vector<Prompt>& prompts);

}  // namespace cuebook
