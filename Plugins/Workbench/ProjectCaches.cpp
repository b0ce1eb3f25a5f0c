// The project cache folders and the changes files in them.

#include "ProjectCaches.h"

#include "Kit/Projects.h"

#include "Base/FileIO.h"
#include "Base/Sha256.h"
#include "Base/UserFolders.h"

namespace vexo::workbench {

std::string projectCacheName(std::string_view projectPath) {
    return lastPathComponent(projectPath) + "-" + base::sha256Hex(projectPath).substr(0, 8);
}

std::filesystem::path changesFolder(std::string_view projectPath) {
    return base::cacheHome() / "Project Changes" / projectCacheName(projectPath);
}

std::optional<std::filesystem::path> docsFolder(std::string_view projectPath, std::string_view branch) {
    std::filesystem::path relative(branch);
    if (branch.empty() || relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "." || part == ".." || part.empty()) return std::nullopt;
    return base::cacheHome() / "Project Docs" / projectCacheName(projectPath) / relative;
}

std::string changesText(std::string_view status, std::string_view diff) {
    std::string text;
    bool first = true;
    while (!status.empty()) {
        std::size_t end = status.find('\n');
        std::string_view line = status.substr(0, end);
        if (!line.empty()) {
            if (!first) text += '\n';
            text += "# ";
            text += line;
            first = false;
        }
        if (end == std::string_view::npos) break;
        status.remove_prefix(end + 1);
    }
    text += "\n\n";
    text += diff;
    return text;
}

std::optional<std::filesystem::path> writeChangesFile(std::string_view projectPath, std::string_view fileName,
                                                      std::string_view text) {
    std::filesystem::path folder = changesFolder(projectPath);
    std::error_code error;
    std::filesystem::create_directories(folder, error);  // a failure shows in the write below
    std::filesystem::path file = folder / std::string(fileName);
    try {
        base::writeFileAtomically(file, text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return file;
}

}  // namespace vexo::workbench
