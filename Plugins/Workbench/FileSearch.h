#pragma once

// The search provider "files": finds the files of the focused project, or of every shown project
// that is not a pattern's base folder, whose path relative to the project holds the typed letters
// in order (spaces skipped, letter case ignored), at most 200, and opens a picked file in a tab or
// else with its default application. Each project's file list comes from `git ls-files` (tracked
// and untracked but not ignored, each path once, at most 50,000) and is used for 30 seconds; an
// older list is used once more and read again behind the search, and a project's first search
// waits for its list. A change of the host's projects drops the lists of removed projects and makes
// the others old. Lists are read off the main thread; everything else runs on it.
//
// Held through std::shared_ptr; the registered closures hold it weakly.

#include "Kit/GitCommand.h"

#include "Kit/Forward.h"
#include "Kit/Search.h"

#include "Runtime/Clock.h"
#include "Runtime/Task.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::workbench {

class FileSearch : public std::enable_shared_from_this<FileSearch> {
public:
    static constexpr std::size_t limit = 200;
    static constexpr std::size_t perProject = 50'000;
    static constexpr std::chrono::seconds fresh{30};

    // Which byte values (modulo 128) a text holds: a path lacking one of the query's cannot match.
    using ByteSet = std::array<std::uint64_t, 2>;

    // A project's files: as git lists them, and lower-cased for matching, one after another in one
    // buffer with the bytes each holds.
    struct Listing {
        std::vector<std::string> files;
        std::string lowered;
        std::vector<std::size_t> starts;  // where each lowered path begins; one more entry at the end
        std::vector<ByteSet> bytes;

        std::string_view loweredPath(std::size_t index) const {
            return std::string_view(lowered).substr(starts[index], starts[index + 1] - starts[index]);
        }
    };

    FileSearch(std::shared_ptr<PluginScope> scope, GitCommand git = GitCommand());

    // Registers the provider ("files", "Files", order 20) and observes project changes.
    void registerProvider();
    rt::Task<std::vector<SearchResult>> search(std::string text);

    // Reads a project's list (blocking, off the main thread).
    static Listing list(const GitCommand& git, const std::string& project);
    // Whether the lower-cased path holds the lower-cased query's characters other than spaces, in
    // order.
    static bool matches(std::string_view loweredPath, std::string_view loweredQuery);
    static ByteSet byteSet(std::string_view text);
    // Where a file lives: its folder part, behind the project name when several projects are searched.
    static std::string subtitle(std::string_view projectName, std::string_view relativePath, bool severalProjects);
    static std::string symbol(std::string_view relativePath);

    bool isReadingForTesting(const std::string& project) const { return reading_.contains(project); }

private:
    struct List {
        std::shared_ptr<const Listing> listing;
        std::optional<rt::Clock::MonotonicTime> read;  // nothing: as old as can be
    };

    std::vector<std::string> searched() const;
    void projectsChanged();
    void store(const std::string& project, Listing listing);
    SearchResult result(const std::string& project, const std::string& file, bool severalProjects) const;

    friend rt::Task<void> refreshFileList(std::weak_ptr<FileSearch> weak, std::string project, GitCommand git);
    friend rt::Task<std::vector<SearchResult>> runFileSearch(std::shared_ptr<FileSearch> self, std::string text);

    std::shared_ptr<PluginScope> scope_;
    GitCommand git_;
    std::map<std::string, List> lists_;
    std::set<std::string> reading_;
};

}  // namespace vexo::workbench
