// Publishing's work folders in VEXO's cache, each locked while its run lasts, and the removal of
// those a killed run left.

#include "Publisher/WorkFolders.h"

#include "Base/PrivateFolder.h"
#include "Base/UserFolders.h"
#include "Base/Uuid.h"

#include <fcntl.h>
#include <sys/file.h>

#include <string>
#include <system_error>
#include <vector>

namespace vexo::exhibit {

namespace {

constexpr std::string_view lockName = ".in-use";

// The folder's lock, taken without waiting; nothing when another run holds it or it cannot be had.
std::optional<base::UniqueFd> takeLock(const std::filesystem::path& folder) {
    base::UniqueFd file(::open((folder / lockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return file;
}

}  // namespace

WorkFolder::~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace WorkFolders {

std::filesystem::path root() { return base::cacheHome() / "VEXO" / "Publishing"; }

std::unique_ptr<WorkFolder> make(std::string_view prefix, const std::filesystem::path& in) {
    if (!base::makePrivateFolder(in)) return nullptr;
    std::filesystem::path folder = in / (std::string(prefix) + base::Uuid::random().toString());
    if (!base::makeNewPrivateFolder(folder)) return nullptr;
    std::optional<base::UniqueFd> lock = takeLock(folder);
    if (!lock) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return nullptr;
    }
    return std::make_unique<WorkFolder>(std::move(folder), std::move(*lock));
}

std::size_t removeLeft(const std::filesystem::path& in) {
    std::error_code error;
    std::vector<std::filesystem::path> left;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(in, error))
        if (entry.is_directory(error) && !entry.is_symlink(error)) left.push_back(entry.path());
    std::size_t removed = 0;
    for (const std::filesystem::path& folder : left) {
        // A folder whose lock is free belongs to a run that has ended; one being made holds its lock
        // at once, so only a moment's race remains, and it costs that publish a retry.
        std::optional<base::UniqueFd> lock = takeLock(folder);
        if (!lock) continue;
        std::filesystem::remove_all(folder, error);
        if (!error) ++removed;
    }
    return removed;
}

}  // namespace WorkFolders

}  // namespace vexo::exhibit
