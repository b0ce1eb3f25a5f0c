#pragma once

// File-system work on the user's project folders for the Idle Projects and Clear Folders steps and
// the store's project list: the projects under root folders, when each was last worked on (git,
// agent sessions, top-level changes), which are idle, and deleting named build folders with what
// they held. Every operation reads the disk and blocks until it is done: call it off the main
// thread. Keeps no state; any thread.
//
// Deleting goes through directory descriptors (openat with O_NOFOLLOW, unlinkat), so a symbolic
// link met during the walk, or swapped in while it goes on, is removed or left alone, never
// followed.

#include "Kit/Forward.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::clockwork {

struct Housekeeping {
    // What one clearing pass did, each list in the order the walk met its items.
    struct Cleared {
        struct Removed {
            std::string path;
            std::int64_t bytes = 0;
            friend bool operator==(const Removed&, const Removed&) = default;
        };
        std::vector<Removed> removed;
        std::vector<std::string> linked;  // projects holding a link with a listed name, as given
        std::vector<std::string> failed;  // folders that could not be deleted (wholly)

        std::int64_t bytes() const;
    };

    // How long git may take to answer for one project, in seconds.
    static constexpr double gitLimit = 30;

    // Root after root in the given order, the paths of the visible folders directly inside each
    // (a leading "~" expanded; names beginning with "." left out; a link to a folder counts), in
    // listing order. A root that cannot be listed gives nothing.
    static std::vector<std::string> projects(const std::vector<std::string>& roots);
    // The projects nobody worked on since `days` days before `now` (links to folders left out),
    // sorted by path.
    static std::vector<std::string> idle(const std::vector<std::string>& projects, std::int64_t days, Date now,
                                         double gitSeconds = gitLimit);
    // The newest sign of work in the project: its newest local commit, the newest activity of
    // agent sessions started in it or in one of its hidden subfolders, the newest change among its
    // top-level entries; nothing when there is none.
    static std::optional<Date> lastWork(const std::string& project, const std::map<std::string, Date>& sessions,
                                        double gitSeconds = gitLimit);
    // Each transcript folder of Claude Code's home by name, with the newest change inside it.
    static std::map<std::string, Date> sessionActivity();
    // What git printed in the folder, trimmed; "" when it could not run or failed. It runs through
    // the kit's GitCommand, its guards and its null input, and is stopped after `seconds`.
    static std::string git(const std::vector<std::string>& arguments, const std::string& folder,
                           double seconds = gitLimit);
    // Deletes the folders with these names anywhere inside each project (".git" never entered;
    // "target" only beside "Cargo.toml" or holding "CACHEDIR.TAG"), through the folder it opened;
    // a project whose opened folder `refuses` would refuse is left alone and listed as failed.
    static Cleared clear(const std::vector<std::string>& projects, const std::set<std::string>& names);
    // The bytes allocated to everything inside the folder; 0 when it cannot be walked.
    static std::int64_t size(const std::string& folder);

    // Whether a project may not be cleared: it must be absolute, and once links and ".."
    // are resolved it may not be "/", "/Users", "/home", the home folder or a folder holding it.
    static bool refuses(const std::string& project);
};

}  // namespace vexo::clockwork
