// The gh query for open pull requests and the reading of its reply.

#include "PullRequestFetch.h"

#include "Base/Graphemes.h"
#include "Base/Json.h"
#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

namespace vexo::mergeway {

namespace {

// Accepts null and returns null for anything but an object, so calls can be nested along a path
// and a missing or null step anywhere makes the whole chain null.
const base::Json* objectAt(const base::Json* value, std::string_view key) {
    if (!value || !value->asObject()) return nullptr;
    const base::Json* found = value->find(key);
    return found && found->asObject() ? found : nullptr;
}

// Null both for a missing key and for a value that is not a string, so a JSON null reads like an
// absent field.
const std::string* stringAt(const base::Json& object, std::string_view key) {
    const base::Json* found = object.find(key);
    return found ? found->asString() : nullptr;
}

// A missing key, a null or a value of another type counts as false.
bool boolAt(const base::Json& object, std::string_view key) {
    const base::Json* found = object.find(key);
    return found && found->asBool().value_or(false);
}

// What Foundation would take as an address: printable ASCII without spaces or the characters an
// address never holds, and every "%" starting an escape.
bool parsesAsAddress(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The range refuses control characters, the space, DEL and every byte of a non-ASCII
        // character; the list holds the printable characters that are refused as well.
        if (c <= 0x20 || c >= 0x7f || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
        // The length test comes first, so the two digits are read only when they exist: "%2F"
        // passes, while "%2" at the end and "%zz" are refused.
        if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
            return false;
    }
    return true;
}

// Outside input: only web addresses become links, never a file or a mail link.
std::optional<URL> webAddress(const URL& url) {
    std::string scheme = url.scheme();
    // The host must be there too, so an address with only a scheme and a path gives no link.
    if ((scheme == "http" || scheme == "https") && !url.host().empty()) return url;
    return std::nullopt;
}

// Number, title and a well-formed url are required, and without them parse leaves this node out.
// Every other field is optional and keeps the default from PullRequest when it is missing or has
// the wrong type.
std::optional<PullRequest> record(const base::Json& node) {
    if (!node.asObject()) return std::nullopt;
    const base::Json* number = node.find("number");
    const std::string* title = stringAt(node, "title");
    const std::string* url = stringAt(node, "url");
    if (!number || !number->asInt64() || !title || !url || !parsesAsAddress(*url)) return std::nullopt;

    PullRequest pr;
    pr.number = *number->asInt64();
    pr.title = *title;
    // A well-formed address with another scheme keeps the record and only loses its link.
    pr.url = webAddress(URL(*url));
    // GitHub sends a null author for a deleted account; the default name "ghost" then stays.
    if (const base::Json* author = objectAt(&node, "author")) {
        if (const std::string* login = stringAt(*author, "login")) pr.author = *login;
        if (const std::string* avatar = stringAt(*author, "avatarUrl"); avatar && parsesAsAddress(*avatar))
            pr.avatar = webAddress(URL(*avatar));
    }
    pr.draft = boolAt(node, "isDraft");
    if (const std::string* updated = stringAt(node, "updatedAt"))
        pr.updated = base::parseISO8601(*updated, base::FractionalSeconds::forbidden).value_or(distantPast);
    if (const std::string* branch = stringAt(node, "headRefName")) pr.branch = *branch;
    pr.fromFork = boolAt(node, "isCrossRepository");
    if (const base::Json* commits = objectAt(&node, "commits")) {
        const base::Json* nodes = commits->find("nodes");
        // The query asks for the last commit only, so back() is the newest one. The empty test has
        // to come before it, as back() on an empty array is undefined.
        if (nodes && nodes->asArray() && !nodes->asArray()->empty()) {
            // The rollup is null for a commit without checks; pr.checks then stays empty, which
            // differs from pending. A state outside the known texts also leaves it empty.
            const base::Json* rollup = objectAt(objectAt(&nodes->asArray()->back(), "commit"), "statusCheckRollup");
            if (const std::string* state = rollup ? stringAt(*rollup, "state") : nullptr) pr.checks = checksFromRollup(*state);
        }
    }
    if (const std::string* decision = stringAt(node, "reviewDecision")) pr.review = reviewFromDecision(*decision);
    return pr;
}

}  // namespace

const std::string& PullRequestFetch::query() {
    // Built once on the first call and then shared by reference. The field names here are the keys
    // that record and parse look up, so a change to one needs the same change in the other.
    static const std::string text =
        "query($owner: String!, $name: String!, $first: Int!) {\n"
        "  repository(owner: $owner, name: $name) {\n"
        "    pullRequests(states: OPEN, first: $first, orderBy: {field: UPDATED_AT, direction: DESC}) {\n"
        "      totalCount\n"
        "      nodes {\n"
        "        number title url isDraft updatedAt headRefName isCrossRepository reviewDecision\n"
        "        author { login avatarUrl(size: 40) }\n"
        "        commits(last: 1) { nodes { commit { statusCheckRollup { state } } } }\n"
        "      }\n"
        "    }\n"
        "  }\n"
        "}";
    return text;
}

ProcessRequest PullRequestFetch::request(const GitHubRepo& repo) {
    // Owner and name travel as GraphQL variables, so they need no quoting in the query and never
    // become part of the shell line, which is constant.
    base::Json body = base::Json::object({
        {"query", query()},
        {"variables", base::Json::object({{"owner", repo.owner}, {"name", repo.name}, {"first", shown}})},
    });
    ProcessRequest request{.program = ProcessRequest::shell(std::string(command))};
    // The body goes in as standard input, which "--input -" tells gh to read.
    if (std::optional<std::string> text = base::writeJson(body)) request.input = Data(text->begin(), text->end());
    request.timeout = timeout;
    return request;
}

// Both parameters are taken by value because the coroutine can suspend and outlive the caller's
// arguments; its frame holds its own copies.
rt::Task<FetchResult> PullRequestFetch::fetch(GitHubRepo repo, ProcessRunner run) {
    ProcessResult outcome = co_await run(request(repo));
    co_return result(outcome);
}

FetchResult PullRequestFetch::result(const ProcessResult& run) {
    // A shell exits with 127 when it cannot find the command, so this status is reported like a
    // failed launch.
    if (run.launchError || run.status == 127) return FetchFailure{"gh isn't installed"};
    if (run.succeeded()) {
        if (std::optional<PullRequestList> list = parse(run.output)) return *list;
        // An exit status of zero is not enough: a reply that parse cannot read is a failure, not
        // an empty list.
        return FetchFailure{"unreadable reply"};
    }
    // Looked at only after a failed run, so the same words in the error text of a successful one
    // do not matter.
    for (std::string_view sign : {"HTTP 401", "gh auth login", "not logged"})
        if (run.error.find(sign) != std::string::npos) return FetchFailure{"gh isn't signed in"};
    std::string combined = run.combined();
    if (combined.empty()) return FetchFailure{"gh failed"};
    // The cut is at 200 graphemes, not bytes, so a long message never ends inside a character.
    return FetchFailure{std::string(base::graphemePrefix(combined, 200))};
}

std::optional<PullRequestList> PullRequestFetch::parse(std::string_view reply) {
    base::Json top;
    try {
        top = base::parseJson(reply);
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
    if (!top.asObject()) return std::nullopt;
    // A reply such as {"data":{"repository":null}} breaks the chain at its second step and gives
    // nothing, which result reports as unreadable.
    const base::Json* pulls = objectAt(objectAt(objectAt(&top, "data"), "repository"), "pullRequests");
    if (!pulls) return std::nullopt;
    const base::Json* nodes = pulls->find("nodes");
    if (!nodes || !nodes->asArray()) return std::nullopt;
    // An entry that is not an object spoils the whole reply, and this is settled before a record
    // is built. An object that only lacks a required field is skipped alone in the loop below.
    for (const base::Json& node : *nodes->asArray())
        if (!node.asObject()) return std::nullopt;

    PullRequestList list;
    for (const base::Json& node : *nodes->asArray())
        if (std::optional<PullRequest> pr = record(node)) list.open.push_back(std::move(*pr));
    const base::Json* total = pulls->find("totalCount");
    // The total may exceed the records read, for example 12 open with 5 asked for. Without a
    // usable count, the number of records kept stands in.
    list.total = total && total->asInt64() ? *total->asInt64() : static_cast<std::int64_t>(list.open.size());
    return list;
}

}  // namespace vexo::mergeway
