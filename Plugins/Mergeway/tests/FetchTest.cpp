// The gh request, the mapping of its outcome, the reply reader and the remote address reader.

#include "Model/GitHubRepo.h"
#include "Model/PullRequestFetch.h"

#include "Base/Dates.h"
#include "Base/JsonParser.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::mergeway {
namespace {

// Checks how pull requests are asked for and read back, using fixed texts and made-up process
// results, so gh is not run. reply() wraps nodes in the GraphQL envelope and node() makes the
// smallest node that is accepted; the parse tests feed their output to PullRequestFetch::parse.
// Other tests inspect the request before it would be sent and pass finished runs to result(),
// which gives either a list or a failure message. The last two cover the text forms of the states
// and the reading of remote addresses. The tests share only constant text, so their order does not
// matter.
std::string reply(const std::string& nodes, const std::string& total = "\"totalCount\": 9,") {
    return R"({"data": {"repository": {"pullRequests": {)" + total + R"( "nodes": [)" + nodes + "]}}}}";
}

// Most values differ from the defaults, so a field that is not read shows up as a mismatch.
// isCrossRepository is the exception: it is false here as it is by default, and its true case is
// in the table of the next test.
const std::string fullNode = R"({"number": 12, "title": "Fix login", "url": "https://github.com/acme/site/pull/12",
    "isDraft": true, "updatedAt": "2026-05-01T10:00:00Z", "headRefName": "fix-login", "isCrossRepository": false,
    "reviewDecision": "APPROVED", "author": {"login": "ada", "avatarUrl": "https://avatars.example/u/1?s=40"},
    "commits": {"nodes": [{"commit": {"statusCheckRollup": {"state": "SUCCESS"}}}]}})";

// Number, title and address are what a node needs to be kept. The comma is added only when there
// are extra fields, as a trailing one would make the JSON invalid.
std::string node(const std::string& fields) {
    return R"({"number": 3, "title": "T", "url": "https://github.com/acme/site/pull/3")" + (fields.empty() ? "" : ", " + fields) + "}";
}

TEST(PullRequestFetch, ReadsEveryFieldOfANode) {
    auto list = PullRequestFetch::parse(reply(fullNode));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->open.size(), 1u);
    const PullRequest& pr = list->open[0];
    EXPECT_EQ(pr.number, 12);
    EXPECT_EQ(pr.title, "Fix login");
    EXPECT_EQ(pr.url, URL("https://github.com/acme/site/pull/12"));
    EXPECT_EQ(pr.author, "ada");
    EXPECT_EQ(pr.avatar, URL("https://avatars.example/u/1?s=40"));
    EXPECT_TRUE(pr.draft);
    EXPECT_EQ(pr.updated, base::parseISO8601("2026-05-01T10:00:00Z"));
    EXPECT_EQ(pr.branch, "fix-login");
    EXPECT_FALSE(pr.fromFork);
    EXPECT_EQ(pr.checks, PullRequest::Checks::passing);
    EXPECT_EQ(pr.review, PullRequest::Review::approved);
    EXPECT_EQ(list->total, 9);
}

// Each case adds fields to the minimal node and checks what they become. A value of the wrong type
// or an unknown word reads as if it were missing: "yes" leaves draft false, lower-case "success"
// gives no checks, and "DISMISSED" gives no review. A time with fractional seconds falls back to
// distantPast, and an avatar that is a file address is dropped while the login stays.
TEST(PullRequestFetch, FillsMissingFieldsWithTheirDefaults) {
    struct Case {
        std::string fields;
        std::function<void(const PullRequest&)> check;
    };
    const Case cases[] = {
        {R"("author": null)", [](const PullRequest& pr) { EXPECT_EQ(pr.author, "ghost"); EXPECT_FALSE(pr.avatar); }},
        {R"("author": {"login": "bo", "avatarUrl": "file:///etc/passwd"})",
         [](const PullRequest& pr) { EXPECT_EQ(pr.author, "bo"); EXPECT_FALSE(pr.avatar); }},
        {R"("updatedAt": "2026-05-01T10:00:00.250Z")", [](const PullRequest& pr) { EXPECT_EQ(pr.updated, distantPast); }},
        {"", [](const PullRequest& pr) {
             EXPECT_EQ(pr.updated, distantPast);
             EXPECT_EQ(pr.branch, "");
             EXPECT_FALSE(pr.draft);
             EXPECT_FALSE(pr.fromFork);
             EXPECT_FALSE(pr.checks);
             EXPECT_FALSE(pr.review);
         }},
        {R"("commits": {"nodes": [{"commit": {"statusCheckRollup": null}}]})", [](const PullRequest& pr) { EXPECT_FALSE(pr.checks); }},
        {R"("commits": {"nodes": [{"commit": {"statusCheckRollup": {"state": "EXPECTED"}}}]})",
         [](const PullRequest& pr) { EXPECT_EQ(pr.checks, PullRequest::Checks::pending); }},
        {R"("commits": {"nodes": [{"commit": {"statusCheckRollup": {"state": "ERROR"}}}]})",
         [](const PullRequest& pr) { EXPECT_EQ(pr.checks, PullRequest::Checks::failing); }},
        {R"("commits": {"nodes": [{"commit": {"statusCheckRollup": {"state": "success"}}}]})",
         [](const PullRequest& pr) { EXPECT_FALSE(pr.checks); }},
        {R"("reviewDecision": null)", [](const PullRequest& pr) { EXPECT_FALSE(pr.review); }},
        {R"("reviewDecision": "CHANGES_REQUESTED")",
         [](const PullRequest& pr) { EXPECT_EQ(pr.review, PullRequest::Review::changesRequested); }},
        {R"("reviewDecision": "DISMISSED")", [](const PullRequest& pr) { EXPECT_FALSE(pr.review); }},
        {R"("isCrossRepository": true, "isDraft": "yes")", [](const PullRequest& pr) { EXPECT_TRUE(pr.fromFork); EXPECT_FALSE(pr.draft); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        auto list = PullRequestFetch::parse(reply(node(c.fields)));
        ASSERT_TRUE(list);
        // Must hold before open[0] is read. A failed ASSERT leaves the whole test, so the cases
        // after it are not run; the trace names the fields of the one that failed.
        ASSERT_EQ(list->open.size(), 1u);
        c.check(list->open[0]);
    }
}

// Of the six nodes four are dropped: no address, an unreadable address, no number, and the number
// 4.5. Number 6 is kept because its file address can be read as one, but its url is left empty, so
// it is listed without a link. The total stays at the 40 that the reply states, whatever was
// dropped.
TEST(PullRequestFetch, SkipsNodesWithoutNumberTitleOrAddressAndKeepsTheTotal) {
    std::string nodes = R"({"number": 1, "title": "no url"},
        {"number": 2, "title": "bad url", "url": "not an address"},
        {"title": "no number", "url": "https://github.com/acme/site/pull/3"},
        {"number": 4.5, "title": "fractional", "url": "https://github.com/acme/site/pull/4"},
        {"number": 5, "title": "kept", "url": "https://github.com/acme/site/pull/5"},
        {"number": 6, "title": "a file", "url": "file:///home/ada/.ssh/id_ed25519"})";
    auto list = PullRequestFetch::parse(reply(nodes, R"("totalCount": 40,)"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->open.size(), 2u);
    EXPECT_EQ(list->open[0].number, 5);
    EXPECT_EQ(list->open[1].number, 6);
    EXPECT_FALSE(list->open[1].url) << "only web addresses become links";
    EXPECT_EQ(list->total, 40);
}

// The total counts as missing when it is absent, a string, or written as 7.0, so it must be a JSON
// integer. The fallback is the number of records, here 2; both nodes carry number 3, which shows
// that duplicates are not merged.
TEST(PullRequestFetch, CountsTheRecordsWhenTheTotalIsMissing) {
    for (const char* total : {"", R"("totalCount": "7",)", R"("totalCount": 7.0,)"}) {
        SCOPED_TRACE(total);
        auto list = PullRequestFetch::parse(reply(node("") + "," + node(""), total));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->total, 2);
    }
}

// Here the whole reply is refused, not just a node: a null repository, a top level that is not an
// object, text that is not JSON, nodes that is not an array, and a reply with errors alone. The
// entry 1 in nodes marks the line between the two: a node that is not an object fails the reply,
// while an object lacking a field is only skipped.
TEST(PullRequestFetch, RefusesRepliesOfAnotherShape) {
    for (const std::string& text : {std::string(R"({"data": {"repository": null}})"), std::string("[]"), std::string("not json"),
                                   std::string(R"({"data": {"repository": {"pullRequests": {"nodes": {}}}}})"),
                                   std::string(R"({"data": {"repository": {"pullRequests": {"nodes": [1]}}}})"),
                                   std::string(R"({"errors": [{"message": "Could not resolve"}]})")}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PullRequestFetch::parse(text));
    }
}

TEST(PullRequestFetch, AsksGhForTheFirstFiveThroughTheLoginShell) {
    // Pins the exact length of the query, so any edit that changes its length, even by a space,
    // has to change this number too.
    EXPECT_EQ(PullRequestFetch::query().size(), 454u);
    EXPECT_FALSE(PullRequestFetch::query().ends_with("\n"));
    ProcessRequest request = PullRequestFetch::request({"acme", "site"});
    ASSERT_TRUE(std::holds_alternative<ProcessRequest::Shell>(request.program));
    // The command is constant text and "--input -" makes gh read the request body from standard
    // input. Owner and name travel as JSON variables in that body, so they need no shell quoting.
    EXPECT_EQ(std::get<ProcessRequest::Shell>(request.program).command, "gh api graphql --input -");
    EXPECT_FALSE(request.directory);
    EXPECT_TRUE(request.environment.empty());
    EXPECT_EQ(request.timeout, 30);
    ASSERT_TRUE(request.input);
    base::Json input = base::parseJson(std::string(request.input->begin(), request.input->end()));
    EXPECT_EQ(input.stringAt("query"), PullRequestFetch::query());
    const base::Json* variables = input.find("variables");
    // find() gives a pointer, so it is asserted before it is followed; a missing key then fails
    // the test instead of crashing it.
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->stringAt("owner"), "acme");
    EXPECT_EQ(variables->stringAt("name"), "site");
    ASSERT_TRUE(variables->find("first"));
    EXPECT_EQ(variables->find("first")->asInt64(), 5);
}

// Each case is a finished run that must end as a failure with a short message. A launch error and
// status 127, the shell's status for a command it cannot find, give the same message. Status 0 is
// not enough by itself: output that is not JSON is a failure too.
TEST(PullRequestFetch, MapsEachRunOutcomeToItsFailure) {
    const std::string longText(250, 'x');
    struct Case {
        const char* what;
        ProcessResult run;
        std::string message;
    };
    // Output and error text are joined in that order and trimmed at the ends: "out " and "err\n"
    // give "out err". When nothing but white space is left, as in "blank" and "time-out", the
    // message is "gh failed". In "long" the two leading spaces go before the cut to 200, or only
    // 198 of the x's would remain.
    const Case cases[] = {
        {"launch error", {.launchError = "No such file"}, "gh isn't installed"},
        {"status 127", {.status = 127, .error = "gh: command not found"}, "gh isn't installed"},
        {"not json", {.status = 0, .output = "<html>"}, "unreadable reply"},
        {"signed out", {.status = 4, .error = "To get started with GitHub CLI, please run:  gh auth login"}, "gh isn't signed in"},
        {"401", {.status = 1, .error = "HTTP 401: Bad credentials"}, "gh isn't signed in"},
        {"blank", {.status = 1, .output = " \n", .error = "\t\n"}, "gh failed"},
        {"time-out", {.output = "", .error = "", .timedOut = true}, "gh failed"},
        {"long", {.status = 1, .output = "  " + longText + "\n"}, std::string(200, 'x')},
        {"combined", {.status = 1, .output = "out ", .error = "err\n"}, "out err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FetchResult result = PullRequestFetch::result(c.run);
        ASSERT_TRUE(std::holds_alternative<FetchFailure>(result));
        EXPECT_EQ(std::get<FetchFailure>(result).message, c.message);
    }
    // The counterpart to the table: status 0 with a readable reply gives the list.
    FetchResult good = PullRequestFetch::result({.status = 0, .output = reply(fullNode)});
    ASSERT_TRUE(std::holds_alternative<PullRequestList>(good));
    EXPECT_EQ(std::get<PullRequestList>(good).open.size(), 1u);
}

// Writing a state and reading it back must give the same state. The spellings of the GitHub reply,
// such as "SUCCESS", are refused here, so the two sets of words cannot be mixed up.
TEST(PullRequestStates, ReadTheirOwnTextFormsOnly) {
    for (PullRequest::Checks checks : {PullRequest::Checks::passing, PullRequest::Checks::failing, PullRequest::Checks::pending})
        EXPECT_EQ(checksFromString(toString(checks)), checks);
    for (PullRequest::Review review : {PullRequest::Review::approved, PullRequest::Review::changesRequested, PullRequest::Review::required})
        EXPECT_EQ(reviewFromString(toString(review)), review);
    EXPECT_EQ(toString(PullRequest::Review::changesRequested), "changesRequested");
    EXPECT_FALSE(checksFromString("SUCCESS"));
    EXPECT_FALSE(reviewFromString("APPROVED"));
}

// Web, scp-like and ssh addresses all lead to the same owner and name. White space around the
// address is dropped, the host is compared without regard to case, and empty path parts are
// ignored. Exactly two parts must remain, so "acme" alone and "acme/site/extra" give nothing, and
// ".git" leaves an empty name. The host must match as a whole: a longer name that merely starts
// with github.com is refused, and so is the scp-like form without a user.
TEST(GitHubRepo, ReadsGitHubRemotesOnly) {
    struct Case {
        std::string remote;
        std::optional<GitHubRepo> repo;
    };
    const GitHubRepo site{"acme", "site"};
    const Case cases[] = {
        {"https://github.com/acme/site.git", site},
        {"git@github.com:acme/site.git", site},
        {"ssh://git@github.com/acme/site", site},
        {" \thttps://github.com/acme/site\t", site},
        {"https://GitHub.COM/acme/site", site},
        {"git@GITHUB.com:acme/site", site},
        {"https://github.com//acme//site/", site},
        {"https://github.com/acme", std::nullopt},
        {"https://github.com/acme/site/extra", std::nullopt},
        {"https://github.com/acme/.git", std::nullopt},
        {"github.com:acme/site", std::nullopt},
        {"https://gitlab.com/acme/site", std::nullopt},
        {"https://github.com.evil.example/acme/site", std::nullopt},
        {"git@ghe.acme.com:acme/site.git", std::nullopt},
        {"/srv/git/site.git", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(GitHubRepo::fromRemote(c.remote), c.repo);
    }
    EXPECT_EQ(site.pulls(), URL("https://github.com/acme/site/pulls"));
    // A name with a space and a question mark forms no valid address, so there is no page to link
    // to.
    EXPECT_FALSE((GitHubRepo{"acme", "si te?x"}.pulls()));
}

}  // namespace
}  // namespace vexo::mergeway
