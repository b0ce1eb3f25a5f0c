// Section names and the sidebar's section order.

#include "SectionNames.h"

#include "Base/Normalization.h"
#include "Base/TextCase.h"

#include <algorithm>

namespace cuebook {

std::string sectionName(const std::vector<std::string>& section) {
    if (section.empty()) return "Prompts";
    std::string name;
    for (const std::string& folder : section) {
        std::string spaced = folder;
        std::replace(spaced.begin(), spaced.end(), '-', ' ');
        if (!name.empty()) name += " \u203A ";
        name += vexo::base::capitalized(spaced);
    }
    return name;
}

std::vector<SectionGroup> sectionGroups(const std::vector<Prompt>& prompts) {
    std::vector<SectionGroup> groups;
    for (const Prompt& prompt : prompts) {
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const SectionGroup& group) { return group.first == prompt.section; });
        if (found == groups.end()) found = groups.insert(groups.end(), {prompt.section, {}});
        found->second.push_back(prompt);
    }
    auto composedPath = [](const std::vector<std::string>& path) {
        std::vector<std::string> composed;
        for (const std::string& folder : path) composed.push_back(vexo::base::composed(folder));
        return composed;
    };
    // Bytes of UTF-8 order as code points; an empty path, a prefix of every other, comes first.
    std::stable_sort(groups.begin(), groups.end(), [&](const SectionGroup& a, const SectionGroup& b) {
        return composedPath(a.first) < composedPath(b.first);
    });
    return groups;
}

}  // namespace cuebook
