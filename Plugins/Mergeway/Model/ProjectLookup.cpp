// Reading a project's GitHub remote and its lane worktrees.

#include "ProjectLookup.h"

#include "Base/ForeignFile.h"
#include "Base/Utf8Repair.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vexo::mergeway {

namespace {

// A ".git" file or a HEAD is a line; anything larger is not one that git wrote.
constexpr std::size_t smallFileLimit = 64 << 10;

std::vector<std::pair<std::string, std::string>> configPairs(const std::string& output) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string_view rest = output;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may come without a newline; it is then taken whole and the empty view ends
        // the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::size_t space = line.find(' ');
        if (line.empty() || space == std::string_view::npos) continue;
        pairs.emplace_back(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
    }
    return pairs;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    // Blank text has to leave here, since substr throws when its start is npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A small regular file's text, read without blocking on a FIFO or device someone put there;
// nothing when it is not UTF-8.
std::optional<std::string> smallText(const std::filesystem::path& path) {
    std::optional<base::ForeignFile> file = base::readForeignFile(path, smallFileLimit);
    if (!file) return std::nullopt;
    std::string text(file->bytes.begin(), file->bytes.end());
    // Text that the repair would change is refused, so no altered path or branch name goes on to
    // the lookups.
    if (base::repairUtf8(text) != text) return std::nullopt;
    return text;
}

// The branch the lane folder's worktree has checked out; nothing for a detached head or an
// unreadable worktree.
std::optional<std::string> laneBranch(const std::string& lane) {
    // A linked worktree has a ".git" file with one line such as "gitdir: /repo/.git/worktrees/a"
    // in place of a folder. That line leads to the folder whose HEAD names the branch.
    std::optional<std::string> dotGit = smallText(lane + "/.git");
    constexpr std::string_view gitdirPrefix = "gitdir: ";
    if (!dotGit || !dotGit->starts_with(gitdirPrefix)) return std::nullopt;
    std::string gitdir(trimmed(std::string_view(*dotGit).substr(gitdirPrefix.size())));
    // A relative gitdir counts from the lane folder, not from this process's working directory.
    if (!gitdir.starts_with('/')) gitdir = (std::filesystem::path(lane) / gitdir).string();

    std::optional<std::string> head = smallText(gitdir + "/HEAD");
    constexpr std::string_view refPrefix = "ref: refs/heads/";
    if (!head) return std::nullopt;
    std::string_view ref = trimmed(*head);
    // A detached HEAD holds a bare commit hash, so it lacks the prefix and gives no branch.
    if (!ref.starts_with(refPrefix)) return std::nullopt;
    return std::string(ref.substr(refPrefix.size()));
}

}  // namespace

std::optional<GitHubRepo> ProjectLookup::repo(const std::string& folder, const GitCommand& git) {
    std::error_code error;
    // symlink_status does not follow a link, so ".git" counts whether it is a folder, a file or a
    // link. A failed check reads as absent through the error code and does not throw.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder + "/.git", error))) return std::nullopt;
    std::string output = git.read({"--no-optional-locks", "config", "--get-regexp", "^remote\\..*\\.url$"}, folder);
    std::optional<GitHubRepo> first;
    for (const auto& [key, value] : configPairs(output)) {
        std::optional<GitHubRepo> repo = GitHubRepo::fromRemote(value);
        if (!repo) continue;
        // Origin wins wherever it stands in the output; other GitHub remotes are only remembered,
        // the earliest of them kept for the end.
        if (key == "remote.origin.url") return repo;
        if (!first) first = std::move(repo);
    }
    return first;
}

LaneMap ProjectLookup::lanes(const std::string& project, const GitCommand& git) {
    const std::string trees = project + "/.lane/trees";
    std::vector<std::string> names;
    std::error_code error;
    // Both the constructor and increment report through the error code, so a missing folder gives
    // no names, and an error midway ends the listing with the names read so far.
    for (std::filesystem::directory_iterator it(trees, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (names.empty()) return {};

    std::map<std::string, std::string> upstreams;
    std::string output = git.read({"--no-optional-locks", "config", "--get-regexp", "^branch\\..*\\.merge$"}, project);
    for (const auto& [key, value] : configPairs(output)) {
        if (!key.starts_with("branch.") || !key.ends_with(".merge") || !value.starts_with("refs/heads/")) continue;
        // "branch.merge" has 12 characters and passes both tests above because they share its dot;
        // the unsigned 12 - 13 below would wrap to a huge length.
        if (key.size() < 13) continue;  // "branch.merge" itself names no branch
        // 7 is the length of "branch.", 13 adds ".merge", and 11 is "refs/heads/".
        // "branch.fix.merge" has 16 characters, so 3 are taken from position 7: "fix".
        upstreams[key.substr(7, key.size() - 13)] = value.substr(11);
    }

    LaneMap lanes;
    for (const std::string& name : names) {
        std::string lane = trees + "/" + name;
        std::optional<std::string> branch = laneBranch(lane);
        if (!branch) continue;
        // try_emplace leaves an existing entry alone, so an upstream name never displaces a lane
        // already listed under it.
        if (auto upstream = upstreams.find(*branch); upstream != upstreams.end())
            lanes.try_emplace(upstream->second, lane);
        // Plain assignment overwrites, so a checked-out branch beats an upstream name in either
        // order. With lane a on "fix" tracking "main" and lane b on "main", "main" leads to b.
        lanes[*branch] = lane;
    }
    return lanes;
}

}  // namespace vexo::mergeway
