// The project documents' cache folders.

#include "ProjectCaches.h"

#include "Base/UserFolders.h"

namespace vexo::workbench {

// Gives each project and branch a cache folder, where a branch such as "feature/x" becomes two
// nested levels.
std::optional<std::filesystem::path> docsFolder(std::string_view projectPath, std::string_view branch) {
    std::filesystem::path relative(branch);
    if (branch.empty() || relative.is_absolute()) return std::nullopt;
    // Dot parts could lead out of the project's folder; a trailing slash yields an empty part.
    for (const auto& part : relative)
        if (part == "." || part == ".." || part.empty()) return std::nullopt;
    return base::cacheHome() / "Project Docs" / projectCacheName(projectPath) / relative;
}

}  // namespace vexo::workbench
