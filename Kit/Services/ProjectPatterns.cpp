// Project folder patterns: expanding, listing what they match, and finding a path's project.

#include "Kit/ProjectPatterns.h"

#include "Base/TextCase.h"

#include "Base/Collation.h"
#include "Base/UserFolders.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>

namespace vexo {

namespace {

// "~" and "~user" at the start become that home folder; an unknown user, or no home folder at
// all, leaves the text as it is.
std::string expandTilde(const std::string& text) {
    try {
        return base::expandingTilde(text);
    } catch (const std::exception&) {
        return text;
    }
}

// Redundant slashes and "." dropped; ".." resolved in absolute paths (the root's parent is the
// root); no trailing slash. Links are not looked at.
std::string standardize(std::string_view path) {
    if (path.empty()) return "";
    bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs up to and including path.size(), so the part after the last slash is handled too;
    // `start` then passes the end and the loop stops.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
        } else if (part == ".." && absolute) {
            // With nothing left to remove, ".." is dropped, so "/.." stays "/". In relative paths
            // ".." is kept as a part, because what it refers to is unknown.
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    // "/a/./b//../c/" ends up as "/a/c". A relative path that loses all its parts, such as "./",
    // becomes ".".
    return out.empty() ? "." : out;
}

// Path components in the platform's form: an absolute path starts with the component "/".
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    // "/a/b" gives "/", "a", "b" while "a/b" gives "a", "b", so joining the parts again keeps the
    // difference.
    if (path.starts_with('/')) parts.emplace_back("/");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Avoids a doubled slash at the root: "/" and "a" give "/a".
std::string join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

// The first `count` components joined; "/" for none.
std::string joinComponents(const std::vector<std::string>& parts, std::size_t count) {
    if (count == 0) return "/";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out = i == 0 ? parts[0] : join(out, parts[i]);
    return out;
}

// Returns parts.size() when there is no wildcard, which the callers take to mean the whole path is
// literal.
std::size_t firstWildcard(const std::vector<std::string>& parts) {
    auto found = std::find_if(parts.begin(), parts.end(), [](const std::string& c) { return ProjectPatterns::isWildcard(c); });
    return static_cast<std::size_t>(found - parts.begin());
}

// Follows links, so a link to a folder counts as one. A missing or unreadable path gives false
// instead of throwing.
bool isFolderPath(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The folders directly in `folder` whose names match the wildcard component, in Finder order.
std::vector<std::string> matches(const std::string& folder, const std::string& component) {
    // Hidden folders take part only if the pattern itself starts with a dot, as ".c*" does.
    bool showHidden = component.starts_with('.');
    std::vector<std::string> names;
    std::error_code error;
    // An error ends the listing quietly: a folder that can't be opened gives no matches, and a
    // later failure keeps the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.starts_with('.') && !showHidden) continue;
        // Letter case is ignored, so "app*" also matches "App-old".
        if (fnmatch(component.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
        if (isFolderPath(join(folder, name))) names.push_back(std::move(name));
    }
    std::stable_sort(names.begin(), names.end(), base::StandardLess());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(join(folder, name));
    return paths;
}

}  // namespace

std::string ProjectPatterns::pattern(std::string_view under) {
    std::string folder(under);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/*";
}

// Blank text gives an empty string, not ".", so callers can tell that there is no pattern.
std::string ProjectPatterns::expand(std::string_view pattern) {
    std::string trimmed(base::trimHorizontalSpace(pattern));
    if (trimmed.empty()) return trimmed;
    return standardize(expandTilde(std::move(trimmed)));
}

bool ProjectPatterns::isWildcard(std::string_view component) {
    return component.find_first_of("*?[") != std::string_view::npos;
}

std::string ProjectPatterns::base(std::string_view pattern) {
    std::vector<std::string> parts = components(expand(pattern));
    return joinComponents(parts, firstWildcard(parts));
}

// The first pattern whose base exists decides; patterns pointing at missing folders are passed
// over.
std::optional<std::string> ProjectPatterns::home(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        std::string folder = base(pattern);
        if (isFolderPath(folder)) return folder;
    }
    return std::nullopt;
}

bool ProjectPatterns::isFolder(const URL& url) { return isFolderPath(url.isFileURL() ? url.path() : url.string()); }

// Keeps the order of the patterns and lists each path once. Bases, the folders in front of a
// wildcard, are listed as well but marked, and `scanned` collects the folders whose entries were
// read.
ProjectPatterns::Listing ProjectPatterns::list(const std::vector<std::string>& patterns) {
    Listing listing;
    std::unordered_map<std::string, std::size_t> positions;  // lower-cased path to its place
    std::set<std::string> scanned;
    auto add = [&](const std::string& path, bool isBase) {
        // Paths that differ only in case share one entry, spelled as first seen. An entry added as
        // a base loses that mark once a pattern yields it as a project, and never gets it back.
        auto [found, inserted] = positions.try_emplace(base::lowercased(path), listing.projects.size());
        if (inserted) listing.projects.push_back(Project{path, isBase});
        else if (!isBase) listing.projects[found->second].isBase = false;
    };

    for (const std::string& pattern : patterns) {
        // A blank pattern has no components, and joinComponents would turn that into "/", listing
        // the root as a project.
        if (base::trimHorizontalSpace(pattern).empty()) continue;
        std::vector<std::string> parts = components(expand(pattern));
        std::size_t k = firstWildcard(parts);
        std::string folder = joinComponents(parts, k);
        if (!isFolderPath(folder)) continue;
        add(folder, k < parts.size());
        if (k == parts.size()) continue;

        std::vector<std::string> level{folder};
        for (std::size_t i = k; i < parts.size() && !level.empty(); ++i) {
            const std::string& component = parts[i];
            std::vector<std::string> next;
            for (const std::string& parent : level) {
                if (isWildcard(component)) {
                    // Recorded even if nothing matches, and once however many patterns read the
                    // folder. Literal components are only looked up, so their parent isn't
                    // recorded.
                    if (scanned.insert(parent).second) listing.scanned.push_back(parent);
                    std::vector<std::string> found = matches(parent, component);
                    next.insert(next.end(), found.begin(), found.end());
                } else if (std::string candidate = join(parent, component); isFolderPath(candidate)) {
                    next.push_back(std::move(candidate));
                }
            }
            level = std::move(next);
        }
        for (const std::string& path : level) add(path, false);
    }
    return listing;
}

ProjectPatterns::Index ProjectPatterns::index(const std::vector<std::string>& paths) {
    Index index;
    // try_emplace keeps the first of several paths that differ only in case.
    for (const std::string& path : paths) index.try_emplace(base::lowercased(path), path);
    return index;
}

// Tries the path and then each parent, so the deepest indexed folder wins. With "/work/app"
// indexed, "/work/app/src/x.c" is cut to "/work/app/src" and then to "/work/app", which is found
// and returned in its original spelling.
std::optional<std::string> ProjectPatterns::closest(std::string_view path, const Index& index) {
    std::string key = base::lowercased(path);
    while (true) {
        if (auto found = index.find(key); found != index.end()) return found->second;
        std::size_t slash = key.rfind('/');
        // The root needs its own test: its slash is at 0, so the next line would produce "/" again
        // without end.
        if (slash == std::string::npos || key == "/") return std::nullopt;
        key = slash == 0 ? "/" : key.substr(0, slash);
    }
}

bool ProjectPatterns::holds(std::string_view folder, const std::optional<std::string>& path) {
    if (!path) return false;
    std::string container = base::lowercased(folder);
    std::string candidate = base::lowercased(*path);
    if (candidate == container) return true;
    // The closing slash makes the prefix end at a component: "/work/app" holds "/work/app/src" but
    // not "/work/app2".
    if (!container.ends_with('/')) container += '/';
    return candidate.starts_with(container);
}

std::string ProjectPatterns::countText(const std::string& pattern) {
    const std::vector<Project> listed = list({pattern}).projects;
    const auto found = std::count_if(listed.begin(), listed.end(), [](const Project& project) { return !project.isBase; });
    if (!isWildcard(pattern)) return found == 1 ? "1 project" : "Not found";
    // Each folder a wildcard matches is a project, as a plain folder is.
    if (found == 0) return "No projects";
    return found == 1 ? "1 project" : std::to_string(found) + " projects";
}

}  // namespace vexo
