// The nearest folder holding ".git", one existence test per folder level.

#include "Base/RepositoryRoot.h"

#include <sys/stat.h>

namespace vexo::base {

namespace {

bool holdsGit(const std::filesystem::path& folder, const RepositoryRootRule& rule) {
    struct stat facts {};
    // stat, not lstat: a ".git" link to a folder is the folder for git too.
    if (::stat((folder / ".git").c_str(), &facts) != 0) return false;
    return !rule.needsGitFolder || S_ISDIR(facts.st_mode);
}

}  // namespace

std::optional<std::filesystem::path> repositoryRoot(const std::filesystem::path& folder, RepositoryRootRule rule) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error);
    if (error) return std::nullopt;
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "a/b/" -> "a/b"
    for (;;) {
        const bool atRoot = !path.has_relative_path();
        if (atRoot && !rule.testsFileSystemRoot) return std::nullopt;
        if (holdsGit(path, rule)) return path;
        if (atRoot) return std::nullopt;
        path = path.parent_path();
    }
}

}  // namespace vexo::base
