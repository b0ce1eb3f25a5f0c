#pragma once

// The git facts of one project folder: whether it is a repository, its branch, how many entries
// `git status` reports, how far the branch is ahead of and behind its upstream, which branch counts
// as the main branch, and the markdown documents under "docs" on that main branch with their
// titles. `read` gathers them by running git through GitCommand; the text rules that turn a document
// into a title are here too. Values and pure functions, any thread; `read` blocks while git runs.

#include "Kit/GitCommand.h"

#include "Kit/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::workbench {

struct ProjectFacts {
    struct Doc {
        std::string path;   // relative to the repository root, as git prints it
        std::string title;

        const std::string& id() const { return path; }
        // The path less its last component; nothing at the top.
        std::optional<std::string> folder() const;
        friend bool operator==(const Doc&, const Doc&) = default;
    };

    // The most documents read for one project.
    static constexpr std::size_t docLimit = 60;

    bool isRepository = false;
    std::optional<std::string> branch;
    std::int64_t changed = 0;
    std::int64_t ahead = 0;
    std::int64_t behind = 0;
    std::optional<std::string> mainBranch;
    std::vector<Doc> docs;

    friend bool operator==(const ProjectFacts&, const ProjectFacts&) = default;

    // The facts of the folder, its documents only when `docs`. No git runs for a folder without a
    // ".git" entry; every failure reads as the default facts, no main branch, no documents or a
    // title made from the file name.
    static ProjectFacts read(const std::string& folder, bool docs = false, const GitCommand& git = GitCommand());

    // Whether the file name without its extension is "readme" or "index", in any letter case.
    static bool isIndex(std::string_view path);
    // The full ref of a main branch as `read` names it ("main", "master" or the remote's default
    // branch by its short name), so that no tag, file or folder of the same name is taken for it.
    static std::string mainRef(std::string_view mainBranch);
    // The first heading of a markdown text, past any front matter; nothing without one.
    static std::optional<std::string> heading(std::string_view markdown);
    // A readable name from a path's file name: no extension, "-" and "_" as spaces, the first
    // character upper-cased.
    static std::string prettyName(std::string_view path);
};

// Applies the status header and entry lines of `git status --porcelain=v1 -b` to the facts.
void applyStatus(ProjectFacts& facts, std::string_view status);
// Orders document paths: index documents first, then by the file manager's name order (stable).
void orderDocs(std::vector<std::string>& paths);

base::Json toJSON(const ProjectFacts::Doc& doc);
void fromJSON(const base::Json& json, ProjectFacts::Doc& out);
base::Json toJSON(const ProjectFacts& facts);
void fromJSON(const base::Json& json, ProjectFacts& out);

}  // namespace vexo::workbench
