// Projects under their roots, their last work and idleness, and clearing named build folders
// through directory descriptors.

#include "Housekeeping.h"

#include "Kit/GitCommand.h"

#include "Base/TextShaping.h"
#include "Base/TranscriptFolder.h"
#include "Base/UniqueFd.h"
#include "Base/UserFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace vexo::clockwork {

namespace {

// Finds project folders, dates the last work in each and deletes named build folders inside them.
// The idle check reads the agent session times once, then asks for each project's newest sign of
// work and keeps those older than the cutoff. Clearing opens a project, checks the path the kernel
// reports for that descriptor, and walks down from it, measuring each matching folder before
// removing it. The walk, the measuring and the removal all list a folder through its descriptor
// and reach children by single names relative to it, which is what keeps them inside the project.
// No state is kept between calls.
constexpr std::int64_t secondsPerDay = 86'400;

Date modified(const struct stat& facts) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(facts.st_mtim.tv_sec) +
                                                           std::chrono::nanoseconds(facts.st_mtim.tv_nsec)));
}

// The names inside the open folder, "." and ".." left out; the descriptor stays open and usable.
std::vector<std::string> entriesOf(int folder) {
    // The names are gathered in full before the caller acts on them, so deleting entries cannot
    // disturb a listing still being read.
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // handed over. The duplicate shares its read position with the original, hence the rewind
    // below: without it, a second listing of the same folder would start at the end and find
    // nothing.
    int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing);
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// O_NOFOLLOW guards only the last part of a path, so this holds because `name` is a single entry
// of `parent`. A link or a plain file gives an empty descriptor with errno set, which removeTree
// reads.
base::UniqueFd openFolder(int parent, const std::string& name) {
    return base::UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A link with this name counts even when its target is gone; a failed lookup reads as absent.
bool exists(int folder, const char* name) {
    struct stat facts {};
    return ::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) == 0;
}

// Adds up disk blocks rather than file lengths: st_blocks counts units of 512 bytes, so an entry
// with 8 blocks adds 4,096. The blocks of the folder passed in are not included, a link adds only
// its own, and what cannot be read adds nothing.
std::int64_t sizeInside(int folder) {
    std::int64_t total = 0;
    for (const std::string& name : entriesOf(folder)) {
        struct stat facts {};
        if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
        total += static_cast<std::int64_t>(facts.st_blocks) * 512;
        if (S_ISDIR(facts.st_mode))
            if (base::UniqueFd inner = openFolder(folder, name)) total += sizeInside(inner.get());
    }
    return total;
}

// Removes the entry and, when it is a folder, everything in it. A link, also one swapped in for
// a folder since it was looked at, is removed itself and never followed.
bool removeTree(int parent, const std::string& name) {
    base::UniqueFd folder = openFolder(parent, name);
    if (!folder) {
        // These two errors mean the name is not a real folder (a link or a file), so the name
        // itself is unlinked. With any other error it may be a folder that cannot be opened, and
        // it stays.
        if (errno == ELOOP || errno == ENOTDIR) return ::unlinkat(parent, name.c_str(), 0) == 0;
        return false;
    }
    bool removed = true;
    for (const std::string& entry : entriesOf(folder.get())) {
        struct stat facts {};
        if (::fstatat(folder.get(), entry.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = false;
            continue;
        }
        // The recursive call stands before `&& removed` so that it still runs after an earlier
        // entry has failed; the other way round, the first failure would stop the remaining
        // subfolders from being deleted.
        if (S_ISDIR(facts.st_mode)) removed = removeTree(folder.get(), entry) && removed;
        else if (::unlinkat(folder.get(), entry.c_str(), 0) != 0) removed = removeTree(folder.get(), entry) && removed;
    }
    folder.reset();
    // AT_REMOVEDIR takes only an empty folder, so anything left inside makes this fail as well.
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}

// Walks one project depth first. A folder with a listed name is dealt with whole and never
// searched further; other folders are entered. `names` and `cleared` are borrowed from the caller
// and must outlive the walk, while `linked` starts afresh with each project.
struct ClearWalk {
    const std::set<std::string>& names;
    Housekeeping::Cleared& cleared;
    bool linked = false;

    void walk(int folder, const std::string& path) {
        for (const std::string& name : entriesOf(folder)) {
            // Tested before the listed names, so ".git" is kept even when the caller lists it.
            if (name == ".git") continue;
            struct stat facts {};
            if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
            std::string inner = path + "/" + name;
            if (!names.contains(name)) {
                if (S_ISDIR(facts.st_mode))
                    if (base::UniqueFd child = openFolder(folder, name)) walk(child.get(), inner);
                continue;
            }
            if (S_ISLNK(facts.st_mode)) {
                linked = true;
                continue;
            }
            if (!S_ISDIR(facts.st_mode)) continue;
            base::UniqueFd child = openFolder(folder, name);
            // "target" is a common word, so the name alone is not enough: Cargo.toml must lie
            // beside it or CACHEDIR.TAG inside it. A "target" without either is neither deleted
            // nor searched.
            if (name == "target" && !exists(folder, "Cargo.toml") && !(child && exists(child.get(), "CACHEDIR.TAG")))
                continue;
            // Measured now because nothing is left to measure after the removal.
            std::int64_t bytes = child ? sizeInside(child.get()) : 0;
            child.reset();
            if (removeTree(folder, name)) cleared.removed.push_back({inner, bytes});
            else cleared.failed.push_back(inner);
        }
    }
};

// The loop stops at one character, so "/" stays "/" while "/srv/app//" becomes "/srv/app".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Whether a folder, its links and ".." resolved, is one no clearing may enter: "/", "/Users",
// "/home", the home folder or a folder holding it.
bool refusesResolved(const std::string& folder) {
    // Home is resolved too, since comparing a resolved path with an unresolved one would miss a
    // home reached through a link. When it cannot be resolved, every folder is refused. The added
    // slash makes the last test compare whole names: with home "/srv/me", "/srv" is refused but
    // "/sr" is not.
    std::string resolved = withoutTrailingSlashes(folder);
    std::error_code error;
    std::string home = withoutTrailingSlashes(std::filesystem::weakly_canonical(base::homeFolder(), error).string());
    if (error) return true;
    if (resolved == "/" || resolved == "/Users" || resolved == "/home" || resolved == home) return true;
    return home.starts_with(resolved + "/");
}

// The path of the folder an open descriptor holds, as the kernel resolved it.
std::optional<std::string> openedPath(int folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folder), error);
    // Without an absolute path there is nothing to check, and clear() counts the project as
    // failed.
    if (error || !path.is_absolute()) return std::nullopt;
    return path.string();
}

}  // namespace

// Folders that failed to go add nothing, even if part of their content was deleted.
std::int64_t Housekeeping::Cleared::bytes() const {
    std::int64_t total = 0;
    for (const Removed& folder : removed) total += folder.bytes;
    return total;
}

std::vector<std::string> Housekeeping::projects(const std::vector<std::string>& roots) {
    std::vector<std::string> found;
    for (const std::string& root : roots) {
        std::string expanded = base::expandingTilde(root);
        std::error_code error;
        // The error_code forms keep an unreadable root from throwing, so the remaining roots are
        // still listed.
        std::filesystem::directory_iterator entries(expanded, error);
        if (error) continue;
        for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            if (error) break;
            std::string name = entries->path().filename().string();
            if (name.starts_with(".")) continue;
            std::string path = expanded + "/" + name;
            std::error_code notFolder;
            if (std::filesystem::is_directory(path, notFolder)) found.push_back(std::move(path));
        }
    }
    return found;
}

std::vector<std::string> Housekeeping::idle(const std::vector<std::string>& projects, std::int64_t days, Date now,
                                            double gitSeconds) {
    // Dates hold about 292 years either side of 1970: a century either way already puts the cutoff
    // before any work or after it.
    std::int64_t span = std::clamp<std::int64_t>(days, -36'500, 36'500) * secondsPerDay;
    // With `days` 7 the cutoff lies 604,800 seconds before `now`; a negative count puts it after
    // `now`.
    Date cutoff = now - std::chrono::seconds(span);
    std::map<std::string, Date> sessions = sessionActivity();
    std::vector<std::string> idle;
    for (const std::string& project : projects) {
        struct stat facts {};
        if (::lstat(project.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode)) continue;
        std::optional<Date> last = lastWork(project, sessions, gitSeconds);
        // A project with no sign of work counts as idle; one last touched exactly at the cutoff
        // does not.
        if (!last || *last < cutoff) idle.push_back(project);
    }
    std::ranges::sort(idle);
    return idle;
}

std::optional<Date> Housekeeping::lastWork(const std::string& project, const std::map<std::string, Date>& sessions,
                                           double gitSeconds) {
    std::optional<Date> newest;
    auto consider = [&](Date date) {
        if (!newest || date > *newest) newest = date;
    };
    struct stat facts {};
    // Without this test git would search the parent folders and could answer for a repository
    // around the project. lstat accepts ".git" as a folder or as a file.
    if (::lstat((project + "/.git").c_str(), &facts) == 0) {
        std::string printed = git({"for-each-ref", "--sort=-committerdate", "--count=1",
                                   "--format=%(committerdate:unix)", "refs/heads"},
                                  project, gitSeconds);
        std::int64_t seconds = 0;
        auto [end, error] = std::from_chars(printed.data(), printed.data() + printed.size(), seconds);
        // The whole output must be one number. An empty answer, from a repository without commits
        // or a git that failed, adds no date.
        if (!printed.empty() && error == std::errc() && end == printed.data() + printed.size())
            consider(Date(std::chrono::seconds(seconds)));
    }

    std::string key = base::transcriptFolderKey(project);
    // Keys sharing a prefix are neighbours in the sorted map, so the scan starts at the first and
    // ends at the first mismatch. For the key "-work-app", "-work-app" and "-work-app--x" count,
    // while "-work-app-two" belongs to another folder and is passed over.
    for (auto entry = sessions.lower_bound(key); entry != sessions.end() && entry->first.starts_with(key); ++entry)
        if (entry->first.size() == key.size() || entry->first.compare(key.size(), 2, "--") == 0) consider(entry->second);

    // Changes to these entries are not taken as work, so a build that refreshes "target" does not
    // make a project look active.
    static const std::set<std::string, std::less<>> ignored{".git", ".DS_Store", ".lane", "target", "node_modules"};
    base::UniqueFd folder(::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        for (const std::string& name : entriesOf(folder.get())) {
            if (ignored.contains(name)) continue;
            if (::fstatat(folder.get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) consider(modified(facts));
        }
    }
    return newest;
}

std::map<std::string, Date> Housekeeping::sessionActivity() {
    std::map<std::string, Date> activity;
    base::UniqueFd projects(::open((base::claudeHome() / "projects").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!projects) return activity;
    for (const std::string& name : entriesOf(projects.get())) {
        // Links are followed here, as only times are read. A plain file fails to open and is
        // skipped, and an empty folder gets no entry.
        base::UniqueFd folder(::openat(projects.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder) continue;
        std::optional<Date> newest;
        for (const std::string& item : entriesOf(folder.get())) {
            struct stat facts {};
            if (::fstatat(folder.get(), item.c_str(), &facts, 0) != 0) continue;
            if (!newest || modified(facts) > *newest) newest = modified(facts);
        }
        if (newest) activity.emplace(name, *newest);
    }
    return activity;
}

std::string Housekeeping::git(const std::vector<std::string>& arguments, const std::string& folder, double seconds) {
    // Clamping before the conversion keeps the milliseconds within range: 30 seconds become
    // 30,000, a negative limit becomes 0.
    GitCommand git(std::string(GitCommand::defaultProgram),
                   std::chrono::milliseconds(static_cast<std::int64_t>(std::clamp(seconds, 0.0, 1e9) * 1000)));
    return std::string(base::text::trimmed(git.read(arguments, folder)));
}

Housekeeping::Cleared Housekeeping::clear(const std::vector<std::string>& projects, const std::set<std::string>& names) {
    Cleared cleared;
    for (const std::string& project : projects) {
        // A link is allowed as the project itself, which is why the opened folder's real path is
        // checked next. A project that cannot be opened appears in none of the lists.
        base::UniqueFd folder(::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder) continue;
        // The folder opened is the one checked and the one walked: a link along the path that
        // changed since the step's own check cannot turn the walk to another folder.
        std::optional<std::string> opened = openedPath(folder.get());
        if (!opened || refusesResolved(*opened)) {
            cleared.failed.push_back(project);
            continue;
        }
        ClearWalk walk{names, cleared};
        // Reported paths are built on the project as given, not on its resolved path.
        walk.walk(folder.get(), withoutTrailingSlashes(project));
        if (walk.linked) cleared.linked.push_back(project);
    }
    return cleared;
}

std::int64_t Housekeeping::size(const std::string& folder) {
    // A link in the last place is not followed and gives 0.
    base::UniqueFd open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return open ? sizeInside(open.get()) : 0;
}

bool Housekeeping::refuses(const std::string& project) {
    if (!project.starts_with("/")) return true;
    std::error_code error;
    // For example "/srv/app/../.." resolves to "/" and is refused. The answer holds only for this
    // moment, so clear() checks again on the folder it has opened.
    std::string resolved = std::filesystem::weakly_canonical(project, error).string();
    return error || refusesResolved(resolved);
}

}  // namespace vexo::clockwork
