// Finding a folder's repository on the service from its git remotes.

#include "Model/RepositoryLookup.h"

#include <optional>
#include <utility>

namespace vexo::conveyor {

namespace {

// Reads a folder's remotes and branch from git's text output and turns them into a RunsSource.
// findRepository() runs git once for the remotes and, only if one of them matches a host, a second
// time for the branch. Empty output, which is also what a git run past its limit gives, simply
// yields no candidates or no branch.
std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string gitOutput(const GitCommand& git, const std::string& folder, std::vector<std::string> arguments) {
    // Goes in front because it is an option of git itself, not of the subcommand; it keeps these
    // background reads from taking locks that a git run by the user may need.
    arguments.insert(arguments.begin(), "--no-optional-locks");
    return git.read(arguments, folder);
}

}  // namespace

RunsSource findRepository(const std::string& folder, const std::vector<std::string>& hosts, const GitCommand& git) {
    if (!folder.starts_with('/')) return RunsSource::notOnForgely(folder);
    std::string listing = gitOutput(git, folder, {"config", "--get-regexp", "^remote\\..*\\.url$"});
    std::vector<std::pair<std::string, ForgelyRepo>> candidates;
    std::size_t start = 0;
    while (start < listing.size()) {
        // A last line without a newline ends at the text's end; `start` then passes the size and
        // the loop stops.
        std::size_t end = std::min(listing.find('\n', start), listing.size());
        std::string_view line = std::string_view(listing).substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        // Each line is a key, a blank and the URL, as in "remote.origin.url <url>", so the first
        // blank separates the two.
        std::size_t blank = line.find(' ');
        if (line.empty() || blank == std::string_view::npos) continue;
        if (auto repo = ForgelyRepo::remote(line.substr(blank + 1), hosts))
            candidates.emplace_back(std::string(line.substr(0, blank)), std::move(*repo));
    }
    if (candidates.empty()) return RunsSource::notOnForgely(folder);
    auto chosen = std::ranges::find(candidates, std::string("remote.origin.url"),
                                    &std::pair<std::string, ForgelyRepo>::first);
    if (chosen == candidates.end()) chosen = candidates.begin();
    // trimmed() returns a view into git's output, which lives only until this statement ends, so
    // the text is copied into `head` here.
    std::string head(trimmed(gitOutput(git, folder, {"rev-parse", "--abbrev-ref", "HEAD"})));
    std::optional<std::string> branch;
    // Git prints "HEAD" itself when no branch is checked out.
    if (!head.empty() && head != "HEAD") branch = std::move(head);
    return RunsSource::repository(std::move(chosen->second), folder, std::move(branch));
}

}  // namespace vexo::conveyor
