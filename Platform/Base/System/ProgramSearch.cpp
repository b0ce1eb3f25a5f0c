// Looking a program up on a colon-separated search path.

#include "Base/ProgramSearch.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vexo::base {

// Tries the absolute folders of the list in order and returns the first candidate that is an
// executable regular file; a name that is empty or holds a slash finds nothing.
std::optional<std::filesystem::path> findProgram(std::string_view name, std::string_view searchPath) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) end = searchPath.size();
        std::string_view folder = searchPath.substr(start, end - start);
        start = end + 1;
        // Skipping empty and relative entries keeps the result independent of the current folder.
        if (folder.empty() || folder.front() != '/') continue;
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info{};
    // The regular-file test is needed because access also grants X_OK on a searchable folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace vexo::base
