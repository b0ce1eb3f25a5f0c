#pragma once

// Project folder patterns such as "~/code/*": the one place that turns patterns into projects and
// tells which project a path belongs to. A pattern is a folder path, absolute or beginning with "~",
// whose components may hold fnmatch wildcards ("*", "?", "[...]"); each component matches exactly
// one folder level. The part before the first wildcard component is the pattern's base.
//
// Static functions without state, any thread. `isFolder`, `home` and `list` read the file system
// synchronously (keep broad patterns off the main thread); none of them throws.

#include "Kit/Export.h"
#include "Kit/Projects.h"
#include "Kit/URL.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

struct VEXO_EXPORT ProjectPatterns {
    // What `list` found.
    struct Listing {
        // In listing order, each path once whatever its letter case; a wildcard pattern's base is
        // there with isBase true unless another pattern lists or matches it.
        std::vector<Project> projects;
        // The folders read to match a wildcard component, each once, in the order first read.
        std::vector<std::string> scanned;

        friend bool operator==(const Listing&, const Listing&) = default;
    };

    // Lower-cased project path to the path as given.
    using Index = std::map<std::string, std::string>;

    // The pattern for every folder directly inside `folder`: trailing slashes dropped (the root
    // kept), then "/*". "~/code/" gives "~/code/*".
    static std::string pattern(std::string_view under);
    // Spaces and tabs trimmed, a leading "~" expanded to the home folder, then standardised:
    // redundant slashes, "." and ".." components resolved without looking at the disk, no trailing
    // slash.
    static std::string expand(std::string_view pattern);
    // Whether one path component holds "*", "?" or "[".
    static bool isWildcard(std::string_view component);
    // The expanded pattern's components before its first wildcard component, joined; "/" when the
    // first component is a wildcard or there is none.
    static std::string base(std::string_view pattern);
    // The base of the first pattern whose base is an existing folder; nothing when none is.
    static std::optional<std::string> home(const std::vector<std::string>& patterns);
    // Whether the URL names a folder; a symbolic link to a folder counts, a dangling one does not.
    static bool isFolder(const URL& url);
    // Every project the patterns match.
    static Listing list(const std::vector<std::string>& patterns);
    // Maps each path's lower-cased form to the path; of paths that differ only in letter case the
    // first is kept.
    static Index index(const std::vector<std::string>& paths);
    // The indexed project that is the path itself or its deepest ancestor, letter case ignored; the
    // root is looked up last.
    static std::optional<std::string> closest(std::string_view path, const Index& index);
    // Whether the folder holds the path (is it, or an ancestor of it), letter case ignored; never
    // for a missing path.
    static bool holds(std::string_view folder, const std::optional<std::string>& path);
    // How many projects the one pattern finds on disk, as the welcome and the settings show it:
    // "1 project", "3 projects", "No projects" for a wildcard that matches nothing, "Not found"
    // for a plain folder that is not there. Reads the file system.
    static std::string countText(const std::string& pattern);
};

}  // namespace vexo
