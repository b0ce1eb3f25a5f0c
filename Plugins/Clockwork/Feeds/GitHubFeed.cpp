// GitHub events: the list each one reads, the keys that order its items, which items it keeps and
// the objects it makes of them, and one read through gh, page by page.

#include "Feeds/GitHubFeed.h"

#include "Feeds/FeedSource.h"
#include "Shell.h"

#include "Kit/MainThread.h"

#include "Base/Dates.h"
#include "Base/JsonError.h"
#include "Base/TextCase.h"
#include "Base/TextShaping.h"

#include <algorithm>
#include <charconv>

namespace vexo::clockwork {

namespace {

// Reads a GitHub event list through the gh command and makes a page of payload items from it. A
// table row says which list an event reads and how far; from there each entry gets a text key that
// can be compared with the cursor, passes a filter, and is cut down to the fields a run receives.
// The read collects entries above the cursor, turns them oldest first and returns the highest key
// seen as the next cursor. Keys are compared as plain text, so their format must keep text order
// equal to event order.
struct EventRow {
    // The name a step's settings use. It is also part of the signature stored with a cursor, so
    // renaming one loses both the setting and the cursor.
    std::string_view raw;
    std::string_view name;
    bool labeled;
    std::string_view path;  // after "repos/" and the repository
    // The most pages a read with a cursor asks for; a read without one asks for a single page.
    int pages;
    // Whether the key is a time and not a number, which decides the starting cursor when the list
    // gives none.
    bool dated;
};

// The rows must stand in the order of the GitHubEvent values, because row() uses the value as the
// index. Every path already contains a "?", even one without parameters of its own, since the read
// appends "&per_page=".
constexpr EventRow eventRows[] = {
    {"issueOpened", "Issue opened", true, "/issues?state=all&sort=created&direction=desc", 5, false},
    {"issueLabeled", "Issue or PR labeled", true, "/issues/events?", 5, false},
    {"issueComment", "Comment on issue or PR", false, "/issues/comments?sort=created&direction=desc", 5, false},
    {"pullOpened", "Pull request opened", true, "/pulls?state=all&sort=created&direction=desc", 5, false},
    {"pullMerged", "Pull request merged", false, "/pulls?state=closed&sort=updated&direction=desc", 1, true},
    {"releasePublished", "Release published", false, "/releases?", 1, true},
    {"workflowFailed", "Workflow run failed", false, "/actions/runs?status=failure", 1, true},
};

const EventRow& row(GitHubEvent event) { return eventRows[static_cast<std::size_t>(event)]; }

// Also how the read knows the last page: an answer with fewer entries has nothing after it.
constexpr int perPage = 100;

// A member as it is; null when it is missing or null.
JSON member(const JSON& item, std::string_view key) {
    const JSON* found = item[key];
    return found ? *found : JSON();
}

JSON inner(const JSON& item, std::string_view outer, std::string_view key) {
    const JSON* found = item[outer];
    return found ? member(*found, key) : JSON();
}

// A whole number written with at least twenty digits, so text order is number order.
std::string numberKey(std::int64_t number) {
    // Unpadded, "10" would sort before "9". A 64-bit number has at most nineteen digits, so twenty
    // places fit every non-negative value.
    std::string digits = std::to_string(number);
    if (digits.size() < 20) digits.insert(0, 20 - digits.size(), '0');
    return digits;
}

// Without a whole number there is no key, and the read passes the entry by.
std::optional<std::string> numericKey(const JSON& item, std::string_view key) {
    const JSON* found = item[key];
    std::optional<std::int64_t> number = found ? found->integer() : std::nullopt;
    if (!number) return std::nullopt;
    return numberKey(*number);
}

// GitHub writes times in one fixed-width UTC form, so text order is time order. A null time gives
// no key, which is how pull requests closed without a merge drop out.
std::optional<std::string> timeKey(const JSON& item, std::string_view key) {
    const JSON* found = item[key];
    if (!found || !found->string()) return std::nullopt;
    return *found->string();
}

// Missing labels give an empty array and not null, so the payload's "labels" is a list either way.
JSON labelNames(const JSON& item) {
    JSON::Array names;
    if (const JSON* labels = item["labels"]; labels && labels->array())
        for (const JSON& label : *labels->array())
            if (const JSON* name = label["name"]) names.push_back(*name);
    return JSON(std::move(names));
}

// Compares without regard to case, so "Bug" in the settings matches a label named "bug".
bool sameLabel(const JSON* name, const std::string& label) {
    return name && name->string() && base::text::lowercased(*name->string()) == base::text::lowercased(label);
}

bool hasLabel(const JSON& item, const std::string& label) {
    if (label.empty()) return true;
    const JSON* labels = item["labels"];
    if (!labels || !labels->array()) return false;
    return std::ranges::any_of(*labels->array(), [&](const JSON& each) { return sameLabel(each["name"], label); });
}

// The workflow runs come wrapped in an object, the other lists as a bare array. Null means the
// answer has no such list.
const JSON::Array* listOf(GitHubEvent event, const JSON& answer) {
    if (event == GitHubEvent::workflowFailed) {
        const JSON* runs = answer["workflow_runs"];
        return runs ? runs->array() : nullptr;
    }
    return answer.array();
}

// An entry without a key is neither run nor used for the cursor. Merged pulls are keyed by merge
// time although their list is sorted by last update, so the keys in that list need not fall
// steadily.
std::optional<std::string> keyOf(GitHubEvent event, const JSON& item) {
    switch (event) {
    case GitHubEvent::issueOpened:
    case GitHubEvent::pullOpened: return numericKey(item, "number");
    case GitHubEvent::issueLabeled:
    case GitHubEvent::issueComment: return numericKey(item, "id");
    case GitHubEvent::pullMerged: return timeKey(item, "merged_at");
    case GitHubEvent::releasePublished:
        // A draft is not published yet, so it is passed by until it is.
        if (const JSON* draft = item["draft"]; draft && draft->boolean() == true) return std::nullopt;
        return timeKey(item, "published_at");
    case GitHubEvent::workflowFailed: return timeKey(item, "updated_at");
    }
    return std::nullopt;
}

// Decides only whether an entry is run; the read has already counted it for the cursor. GitHub's
// issue list contains pull requests too, told apart by their "pull_request" member, so opened
// issues leave those out.
bool keeps(const GitHubFeed& feed, const JSON& item) {
    switch (feed.event) {
    case GitHubEvent::issueOpened: return !item["pull_request"] && hasLabel(item, feed.label);
    // This list mixes all kinds of issue events, so only "labeled" ones pass. The name compared is
    // the label just added, not the others the issue carries.
    case GitHubEvent::issueLabeled: {
        const JSON* event = item["event"];
        if (!event || !event->string() || *event->string() != "labeled") return false;
        const JSON* label = item["label"];
        return feed.label.empty() || (label && sameLabel((*label)["name"], feed.label));
    }
    case GitHubEvent::pullOpened: return hasLabel(item, feed.label);
    default: return true;
    }
}

// A comment entry names its issue only by address, so the number is read from the last path
// segment: one ending in "/issues/42" gives 42. An empty segment or trailing characters, as in
// "42x", give null.
JSON issueNumber(const JSON& item) {
    const JSON* url = item["issue_url"];
    if (!url || !url->string()) return JSON();
    std::string_view text = *url->string();
    std::string_view last = text.substr(text.find_last_of('/') + 1);
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), number);
    if (last.empty() || error != std::errc() || end != last.data() + last.size()) return JSON();
    return JSON(number);
}

// The member names are what a run finds in its payload, so renaming one changes what automations
// receive. Missing values are written as null, so the items of an event have the same members. The
// poller's item key is a digest of this object: a failed run that is repeated and fails again
// differs in "attempt" and counts as new.
JSON shape(GitHubEvent event, const JSON& item) {
    switch (event) {
    case GitHubEvent::issueOpened:
        return JSON::object({{"number", member(item, "number")},
                             {"title", member(item, "title")},
                             {"url", member(item, "html_url")},
                             {"author", inner(item, "user", "login")},
                             {"labels", labelNames(item)},
                             {"body", member(item, "body")},
                             {"created", member(item, "created_at")}});
    case GitHubEvent::issueLabeled:
        // Most fields come from the nested issue, which may be a pull request; "pull" says which,
        // by whether it has a "pull_request" member.
        return JSON::object({{"number", inner(item, "issue", "number")},
                             {"title", inner(item, "issue", "title")},
                             {"url", inner(item, "issue", "html_url")},
                             {"pull", JSON(item["issue"] && (*item["issue"])["pull_request"] != nullptr)},
                             {"label", inner(item, "label", "name")},
                             {"by", inner(item, "actor", "login")},
                             {"body", inner(item, "issue", "body")},
                             {"at", member(item, "created_at")}});
    case GitHubEvent::issueComment:
        return JSON::object({{"number", issueNumber(item)},
                             {"url", member(item, "html_url")},
                             {"author", inner(item, "user", "login")},
                             {"body", member(item, "body")},
                             {"created", member(item, "created_at")}});
    case GitHubEvent::pullOpened:
        return JSON::object({{"number", member(item, "number")},
                             {"title", member(item, "title")},
                             {"url", member(item, "html_url")},
                             {"author", inner(item, "user", "login")},
                             {"base", inner(item, "base", "ref")},
                             {"head", inner(item, "head", "ref")},
                             {"draft", member(item, "draft")},
                             {"labels", labelNames(item)},
                             {"body", member(item, "body")}});
    case GitHubEvent::pullMerged:
        return JSON::object({{"number", member(item, "number")},
                             {"title", member(item, "title")},
                             {"url", member(item, "html_url")},
                             {"author", inner(item, "user", "login")},
                             {"base", inner(item, "base", "ref")},
                             {"merged", member(item, "merged_at")},
                             {"body", member(item, "body")}});
    case GitHubEvent::releasePublished:
        return JSON::object({{"tag", member(item, "tag_name")},
                             {"name", member(item, "name")},
                             {"url", member(item, "html_url")},
                             {"prerelease", member(item, "prerelease")},
                             {"body", member(item, "body")},
                             {"published", member(item, "published_at")}});
    case GitHubEvent::workflowFailed:
        return JSON::object({{"workflow", member(item, "name")},
                             {"branch", member(item, "head_branch")},
                             {"sha", member(item, "head_sha")},
                             {"event", member(item, "event")},
                             {"attempt", member(item, "run_attempt")},
                             {"url", member(item, "html_url")},
                             {"title", member(item, "display_title")},
                             {"updated", member(item, "updated_at")}});
    }
    return JSON();
}

}  // namespace

std::string_view toString(GitHubEvent event) { return row(event).raw; }
std::string_view name(GitHubEvent event) { return row(event).name; }
bool labeled(GitHubEvent event) { return row(event).labeled; }

// Without a cursor one page is read only to find the highest key, and no items are returned, so a
// new step does not run for old events. With a cursor at 41 and entries 44, 43, 42, 41, the read
// collects three, stops paging at 41, and returns 42, 43, 44 with the cursor at 44.
rt::Task<FeedRead> GitHubFeed::read(std::optional<std::string> after, ProcessRunner run, FeedLimits limits) const {
    const EventRow& spec = row(event);
    int last = after ? spec.pages : 1;
    std::vector<JSON> collected;
    std::optional<std::string> newest = after;
    for (int page = 1; page <= last; ++page) {
        std::string path = "repos/" + repo + std::string(spec.path) + "&per_page=" + std::to_string(perPage) +
                           "&page=" + std::to_string(page);
        ProcessRequest request;
        // The path must be quoted: it contains "&" and "?", which the shell would otherwise
        // interpret, and a repository name taken from the settings.
        request.program =
            ProcessRequest::shell("gh api -X GET -H 'Accept: application/vnd.github+json' " + Shell::quote(path));
        request.timeout = limits.gh;
        ProcessResult result = co_await run(std::move(request));
        // 127 is the status a shell gives when it can't find the command.
        if (result.launchError || result.status == 127) co_return FeedRead::failed("gh isn't installed");
        if (!result.succeeded()) {
            const std::string& error = result.error;
            // Refused and not failed, because the poller leaves a refused step alone while it is
            // set up the same way, but tries a failed one again.
            if (error.find("HTTP 401") != std::string::npos || error.find("gh auth login") != std::string::npos ||
                error.find("not logged") != std::string::npos)
                co_return FeedRead::refused("gh isn't signed in");
            if (error.find("HTTP 404") != std::string::npos)
                co_return FeedRead::refused("no repo " + repo + ", or gh can't see it");
            co_return FeedRead::failed(std::string(base::text::trimmed(error)));
        }
        JSON answer;
        try {
            answer = JSON::parse(result.output);
        } catch (const base::JsonError&) {
            co_return FeedRead::failed("unreadable answer");
        }
        const JSON::Array* items = listOf(event, answer);
        if (!items) break;
        bool reached = false;
        for (const JSON& item : *items) {
            std::optional<std::string> key = keyOf(event, item);
            if (!key) continue;
            // Notes that known ground is reached but still looks at the rest of the page: in a
            // list not sorted by its key, a newer entry may follow an older one.
            if (after && *key <= *after) {
                reached = true;
                continue;
            }
            // Moves on before the filter is asked, so entries the filter leaves out are not looked
            // at again by the next read.
            if (!newest || *key > *newest) newest = key;
            if (after && keeps(*this, item)) collected.push_back(shape(event, item));
        }
        if (reached || items->size() < static_cast<std::size_t>(perPage)) break;
    }
    // Pages and their entries were gathered newest first, while a page of items is handed over
    // oldest first.
    std::reverse(collected.begin(), collected.end());
    // No cursor and no keyed entry, as in an empty repository. A dated event starts from the
    // current time, a numbered one from twenty zeros, which sort below any positive number, so the
    // first entry to appear counts as new.
    if (!newest)
        newest = spec.dated ? base::formatISO8601(MainThread::loop().clock().wallNow()) : std::string(20, '0');
    // The "more" flag keeps its default of false: paging is done in the loop above, so the poller
    // does not follow on at once.
    co_return FeedRead::page(std::move(collected), std::move(newest));
}

}  // namespace vexo::clockwork

namespace vexo {
// Matches the settings name exactly, case included. An unknown name gives nothing, and the step
// then has no source to read.
template <>
std::optional<clockwork::GitHubEvent> fromString<clockwork::GitHubEvent>(std::string_view text) {
    for (clockwork::GitHubEvent event : clockwork::allGitHubEvents)
        if (clockwork::toString(event) == text) return event;
    return std::nullopt;
}
}  // namespace vexo
