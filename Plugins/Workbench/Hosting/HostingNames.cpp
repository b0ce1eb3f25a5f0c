// The application slug.

#include "Hosting/HostingNames.h"

#include "Base/Graphemes.h"
#include "Base/TextCase.h"

namespace vexo::workbench {

namespace {

bool isSlugAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string hostingSlug(std::string_view name) {
    std::string lower = base::lowercased(name);
    std::string mapped;
    // Each user-perceived character counts once: a CR LF pair or a letter with its marks is one "-".
    for (std::string_view character : base::graphemes(lower)) {
        bool kept = character.size() == 1 &&
                    (isSlugAlphanumeric(character[0]) || character[0] == '.' || character[0] == '_' || character[0] == '-');
        mapped += kept ? character[0] : '-';
    }
    std::size_t start = 0;
    while (start < mapped.size() && !isSlugAlphanumeric(mapped[start])) ++start;
    std::string slug = mapped.substr(start, 64);
    return slug.empty() ? "site" : slug;
}

}  // namespace vexo::workbench
