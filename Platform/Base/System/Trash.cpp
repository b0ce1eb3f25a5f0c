// Moving items to the freedesktop home trash with their .trashinfo records.

#include "Base/Trash.h"

#include "Base/PercentEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Base/FileIO.h"
#include "Base/UserFolders.h"

namespace vexo::base {

namespace {

// Moves an item into the home trash in an order that keeps record and item together: claim a free
// name by creating its record, write the record's content, then rename the item into place. A name
// already taken in either folder leads to the next numbered one. Failures after the claim that are
// handled here take the record away again before the error is thrown.
constexpr std::string_view action = "move to the Trash";

// Creates the folder and its missing parents, private to the user as the Trash rules ask.
void makeFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return;
    int error = errno;
    // ENOENT means a parent is missing; the comparison with the parent stops the recursion at the
    // root, which is its own parent.
    if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        makeFolder(folder.parent_path());
        if (::mkdir(folder.c_str(), 0700) == 0) return;
        error = errno;
    }
    struct stat info{};
    // Something already there is fine when it is a folder or a link to one, since stat follows
    // links.
    if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw FileError("create", folder, error == EEXIST ? ENOTDIR : error);
}

// The number goes before the extension: "notes.txt" becomes "notes.2.txt" on the second attempt.
std::string candidateName(const std::filesystem::path& name, int attempt) {
    if (attempt == 1) return name.string();
    return name.stem().string() + "." + std::to_string(attempt) + name.extension().string();
}

}  // namespace

std::filesystem::path moveToTrash(const std::filesystem::path& item, Date now) {
    std::filesystem::path source = std::filesystem::absolute(item).lexically_normal();
    if (!source.has_filename()) source = source.parent_path();
    struct stat info{};
    // lstat looks at the item itself, so a dangling link can be trashed too.
    if (::lstat(source.c_str(), &info) != 0) throw FileError(action, source, errno);

    std::filesystem::path trash = dataHome() / "Trash";
    makeFolder(trash / "files");
    makeFolder(trash / "info");

    std::string record =
        "[Trash Info]\nPath=" + percentEncodePath(source.string()) + "\nDeletionDate=" + formatLocalDateTime(now) + "\n";

    constexpr int attempts = 10000;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        std::string name = candidateName(source.filename(), attempt);
        std::filesystem::path infoPath = trash / "info" / (name + ".trashinfo");
        std::filesystem::path target = trash / "files" / name;
        // Creating the record exclusively claims the name against other trashing programs.
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw FileError(action, source, errno);
        }
        ::close(fd);
        struct stat existing{};
        // An item may lie here without a record, and rename could replace it, so the claim is
        // given up and the next name tried.
        if (::lstat(target.c_str(), &existing) == 0) {
            ::unlink(infoPath.c_str());
            continue;
        }
        try {
            writeFileAtomically(infoPath, record, {.mode = 0600});
        } catch (const FileError& error) {
            ::unlink(infoPath.c_str());
            throw FileError(action, source, error.code().value());
        }
        // rename cannot cross file systems; the item then stays where it was and the error is
        // thrown.
        if (::rename(source.c_str(), target.c_str()) != 0) {
            // Saved first, because unlink may overwrite errno.
            int error = errno;
            ::unlink(infoPath.c_str());
            throw FileError(action, source, error);
        }
        return target;
    }
    throw FileError(action, source, EEXIST);
}

}  // namespace vexo::base
