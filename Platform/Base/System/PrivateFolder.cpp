// Folders of the user's alone.

#include "Base/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Base/Uuid.h"

namespace vexo::base {

bool makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ignored);
    // Made private from the start; one already there is checked, then closed.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    return (info.st_mode & 077) == 0 || ::chmod(folder.c_str(), info.st_mode & 07700) == 0;
}

bool makeNewPrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) return false;
    // The umask may have taken bits from the owner too; the folder is ours, just made.
    return ::chmod(folder.c_str(), 0700) == 0;
}

std::optional<std::filesystem::path> makeTemporaryFolder(std::string_view prefix) {
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return std::nullopt;
    std::filesystem::path folder = temporary / (std::string(prefix) + Uuid::random().toString());
    if (!makeNewPrivateFolder(folder)) return std::nullopt;
    return folder;
}

}  // namespace vexo::base
