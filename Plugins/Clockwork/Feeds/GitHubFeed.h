#pragma once

// The GitHub trigger: its seven events and how one step is read through the person's `gh` tool.
// A read fetches the event's REST list page by page (one page on a first read, which only records
// where the repository stands), keeps the items whose keys are newer than the cursor, filters and
// shapes them into the payload's objects, oldest first, and hands back the newest key as the next
// cursor. Plain values; reads run on the main loop and their processes off it.

#include "JSON.h"

#include "Kit/Coding.h"
#include "Kit/Process.h"

#include "Runtime/Task.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::clockwork {

struct FeedRead;
struct FeedLimits;

// Runs one program as PluginScope::run does.
using ProcessRunner = std::function<rt::Task<ProcessResult>(ProcessRequest)>;

enum class GitHubEvent { issueOpened, issueLabeled, issueComment, pullOpened, pullMerged, releasePublished, workflowFailed };

inline constexpr std::array<GitHubEvent, 7> allGitHubEvents{
    GitHubEvent::issueOpened, GitHubEvent::issueLabeled,     GitHubEvent::issueComment,  GitHubEvent::pullOpened,
    GitHubEvent::pullMerged,  GitHubEvent::releasePublished, GitHubEvent::workflowFailed};

// The raw value stored in a step ("issueOpened" ...).
std::string_view toString(GitHubEvent event);
// "Issue opened" ...
std::string_view name(GitHubEvent event);
// Whether the step's label filter applies.
bool labeled(GitHubEvent event);

struct GitHubFeed {
    std::string repo;   // "owner/name"
    GitHubEvent event = GitHubEvent::issueOpened;
    std::string label;  // empty: no filter

    // One read after the stored cursor (nothing: a first read).
    rt::Task<FeedRead> read(std::optional<std::string> after, ProcessRunner run, FeedLimits limits) const;

    friend bool operator==(const GitHubFeed&, const GitHubFeed&) = default;
};

}  // namespace vexo::clockwork

namespace vexo {
template <>
std::optional<clockwork::GitHubEvent> fromString<clockwork::GitHubEvent>(std::string_view text);
}  // namespace vexo
