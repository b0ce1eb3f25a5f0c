// The lane check: whether a branch has already landed on the main line.

#include "Tools/Tools.h"

#include <optional>
#include <vector>

namespace vexo::critique {

namespace {

// Finds out whether a local branch is already contained in the main line. Each question is one git
// command, and the helper gives nothing when git gives nothing, otherwise the output without
// surrounding whitespace. An empty string therefore still counts as a yes. isMerged checks that
// the branch exists, picks a base, then tests ancestry.
std::optional<std::string> laneGit(const GitCommand& git, const std::vector<std::string>& arguments,
                                   const std::string& folder) {
    std::optional<std::string> output = git.output(arguments, folder);
    if (!output) return std::nullopt;
    std::size_t begin = output->find_first_not_of(" \t\r\n");
    std::size_t end = output->find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : output->substr(begin, end - begin + 1);
}

}  // namespace

bool isMerged(const GitCommand& git, const std::string& lane, const std::string& folder) {
    if (!laneGit(git, {"rev-parse", "--verify", "--quiet", "refs/heads/" + lane}, folder)) return false;
    std::vector<std::string> candidates;
    if (auto head = laneGit(git, {"symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"}, folder))
        candidates.push_back(*head);
    candidates.push_back("main");
    candidates.push_back("master");
    std::optional<std::string> base;
    for (const std::string& candidate : candidates)
        if (laneGit(git, {"rev-parse", "--verify", "--quiet", candidate}, folder)) {
            base = candidate;
            break;
        }
    // A branch is its own ancestor, so asking about "main" against "main" would come out as
    // merged.
    if (!base || *base == lane) return false;
    // This command prints nothing, so only the presence of a result matters.
    return laneGit(git, {"merge-base", "--is-ancestor", "refs/heads/" + lane, *base}, folder).has_value();
}

}  // namespace vexo::critique
