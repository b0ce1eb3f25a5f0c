// The private umask of VEXO's programs, the user's umask for the programs they start, and the
// tightening of folders an older run left open.

#include "Base/PrivateFiles.h"

#include "Base/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace vexo::base {

namespace {

constexpr mode_t privateUmask = 077;
constexpr mode_t othersBits = 077;

// The umask the program was started with, once it has been replaced; -1 before.
std::atomic<int> startedWith{-1};

// Takes others' bits off the entry `name` in `folder` (never following a link); whether it changed.
bool closeEntry(int folder, const char* name, const struct stat& info) {
    if ((info.st_mode & othersBits) == 0) return false;
    return ::fchmodat(folder, name, info.st_mode & 07700, 0) == 0;
}

// Walks the open folder `folder` depth first, closing each entry; `left` counts down the budget.
std::size_t closeFolder(int folder, std::size_t& left) {
    std::size_t changed = 0;
    int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return 0;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return 0;
    }
    std::vector<std::string> folders;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (left == 0) break;
        --left;
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) continue;
        if (S_ISDIR(info.st_mode)) {
            folders.push_back(name);
            continue;
        }
        if (S_ISREG(info.st_mode) && closeEntry(folder, name.c_str(), info)) ++changed;
    }
    ::closedir(listing);
    for (const std::string& name : folders) {
        // Opened without following a link: a folder swapped for a link since it was read is left.
        UniqueFd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner) continue;
        struct stat info {};
        if (::fstat(inner.get(), &info) != 0) continue;
        if ((info.st_mode & othersBits) != 0 && ::fchmod(inner.get(), info.st_mode & 07700) == 0) ++changed;
        changed += closeFolder(inner.get(), left);
    }
    return changed;
}

}  // namespace

void makeFilesPrivate() {
    mode_t before = ::umask(privateUmask);
    int expected = -1;
    startedWith.compare_exchange_strong(expected, static_cast<int>(before));
}

mode_t userUmask() {
    int kept = startedWith.load();
    if (kept >= 0) return static_cast<mode_t>(kept);
    mode_t now = ::umask(0);
    ::umask(now);
    return now;
}

int startWithUserUmask(const std::function<int()>& start) {
    int kept = startedWith.load();
    if (kept < 0 || static_cast<mode_t>(kept) == privateUmask) return start();
    int result = 0;
    bool apart = false;
    std::thread starter([&] {
        // This thread's folder and umask become its own copy, so the user's umask reaches the
        // program it starts and no other thread.
        if (::unshare(CLONE_FS) != 0) return;
        apart = true;
        ::umask(static_cast<mode_t>(kept));
        result = start();
    });
    starter.join();
    return apart ? result : start();
}

std::size_t closeToOthers(const std::filesystem::path& root, std::size_t limit) {
    UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        // A file at the root is closed alone; a link or nothing is left.
        struct stat info {};
        if (::lstat(root.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & othersBits) == 0) return 0;
        return ::chmod(root.c_str(), info.st_mode & 07700) == 0 ? 1 : 0;
    }
    std::size_t changed = 0;
    struct stat info {};
    if (::fstat(folder.get(), &info) == 0 && (info.st_mode & othersBits) != 0 && ::fchmod(folder.get(), info.st_mode & 07700) == 0)
        ++changed;
    std::size_t left = limit;
    return changed + closeFolder(folder.get(), left);
}

}  // namespace vexo::base
