#pragma once

// How the library window groups and names sections: the sidebar's sections of a list of prompts in
// display order, and the name a section path shows in the sidebar and the new-prompt menu. Pure
// functions; any thread.

#include "Library/Prompt.h"

#include <string>
#include <utility>
#include <vector>

namespace cuebook {

// "Prompts" for the top level; else each folder with "-" as spaces, capitalised word by word,
// joined with " › ".
std::string sectionName(const std::vector<std::string>& section);

using SectionGroup = std::pair<std::vector<std::string>, std::vector<Prompt>>;
// The prompts grouped by section, keeping their order inside a group. The top level comes first,
// then the paths folder by folder in code-point order of their composed forms ("Zeta" before
// "alpha"), a path before the paths it begins.
std::vector<SectionGroup> sectionGroups(const std::vector<Prompt>& prompts);

}  // namespace cuebook
