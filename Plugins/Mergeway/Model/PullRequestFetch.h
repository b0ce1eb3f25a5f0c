#pragma once

// Reading a repository's open pull requests through gh: the GraphQL query sent to
// "gh api graphql --input -" on the login shell, the mapping of the run's outcome to a list or a
// failure text, and the reader of the reply. Holds no state; main thread (the run goes off it).

#include "GitHubRepo.h"
#include "PullRequest.h"

#include "Kit/Process.h"

#include "Runtime/Task.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexo::mergeway {

struct PullRequestList {
    std::vector<PullRequest> open;  // in GitHub's order, most recently updated first
    std::int64_t total = 0;         // GitHub's count of open pull requests

    friend bool operator==(const PullRequestList&, const PullRequestList&) = default;
};

struct FetchFailure {
    std::string message;

    friend bool operator==(const FetchFailure&, const FetchFailure&) = default;
};

using FetchResult = std::variant<PullRequestList, FetchFailure>;
using ProcessRunner = std::function<rt::Task<ProcessResult>(ProcessRequest)>;

struct PullRequestFetch {
    // How many open pull requests are asked for.
    static constexpr std::int64_t shown = 5;
    static constexpr double timeout = 30;
    static constexpr std::string_view command = "gh api graphql --input -";

    static const std::string& query();
    // The request gh runs for the repository: the shell line, the query and its variables as input.
    static ProcessRequest request(const GitHubRepo& repo);
    // Runs the request through `run` and maps its outcome; never throws.
    static rt::Task<FetchResult> fetch(GitHubRepo repo, ProcessRunner run);
    // The outcome of a finished run.
    static FetchResult result(const ProcessResult& run);
    // The records and total of a reply; nothing when it does not have the expected shape.
    static std::optional<PullRequestList> parse(std::string_view reply);
};

}  // namespace vexo::mergeway
