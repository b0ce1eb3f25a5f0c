// Reading feed steps: GitHub events through a scripted gh (command lines, cursors, paging, shapes
// and gh's failures), and feed URLs on loopback (paging parameters, sign-in choices, answers,
// redirects and credentials kept to https or this machine).

#include "tests/RunnerFixture.h"

#include "Feeds/FeedSource.h"

#include "Keychain/Keychain.h"

#include "Base/UserFolders.h"

#include "TestSupport/BuildFolders.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/GiveUp.h"

#include <fstream>

namespace vexo::clockwork {
namespace {

// Runs feed reads to completion on the test's main loop and turns each outcome into plain text
// that the tests compare. The fixture feeds a scripted process runner from a table of pages and
// records each command line. A derived fixture adds a loopback HTTP server for feed URLs, and
// another swaps the scripted runner for real processes started through a login shell. Tests set
// the answers first, then read, then check payload, cursor or message along with what was sent.
// The table, the command list, the limits and the server's request list last for a whole test, so
// later steps see what earlier ones left.
class FeedReadTest : public testing::RunnerFixture {
protected:
    // Points the user data folder into the scratch folder, which the base class has already made
    // by the time this member is initialised.
    vexo::testing::ScopedEnvironment data{"XDG_DATA_HOME", (scratch / "data").string()};
    std::vector<std::string> commands;
    // What the scripted gh answers for each page, by page number; a missing page is an empty list.
    std::map<int, ProcessResult> pages;
    // Hides the base fixture's run limits of the same name; in these tests the name means the feed
    // limits.
    FeedLimits limits;

    // The returned runner looks into the page table only when a command runs, so a test can change
    // the table between reads. It holds a pointer to the fixture and must not outlive it. It
    // accepts shell commands only: std::get throws for another kind of program.
    ProcessRunner gh() {
        return [this](ProcessRequest request) -> rt::Task<ProcessResult> {
            std::string command = std::get<ProcessRequest::Shell>(request.program).command;
            commands.push_back(command);
            // Searching with the ampersand skips "per_page=100". For a command ending in
            // "&page=1'" the number starts 6 characters on, and stoi stops at the closing quote,
            // giving 1. A command without the parameter, such as "gh auth token", is looked up as
            // page 0.
            std::size_t at = command.rfind("&page=");
            int page = at == std::string::npos ? 0 : std::stoi(command.substr(at + 6));
            ProcessResult result;
            result.status = 0;
            result.output = "[]";
            // A scripted entry replaces the whole default result, status included, so an entry for
            // a failure carries its own status and error.
            if (auto found = pages.find(page); found != pages.end()) result = found->second;
            co_return result;
        };
    }
    static ProcessResult printed(std::string output) {
        ProcessResult result;
        result.status = 0;
        result.output = std::move(output);
        return result;
    }
    // Builds a JSON array in the order given, newest first as the tests use it. The extra text
    // goes inside each object after its last member, so it must start with a comma. A length above
    // 1 means an object already follows the opening bracket, so a comma is due.
    static std::string issues(std::vector<int> numbers, std::string extra = "") {
        std::string text = "[";
        for (int n : numbers)
            text += (text.size() > 1 ? "," : "") + std::string("{\"number\":") + std::to_string(n) +
                    ",\"title\":\"T" + std::to_string(n) + "\",\"user\":{\"login\":\"ann\"}" + extra + "}";
        return text + "]";
    }

    // Blocks the test until the task has answered, turning the loop meanwhile. If the time runs
    // out, a failure with the text "(no answer)" comes back, so the test fails on a comparison
    // instead of hanging.
    FeedRead read(rt::Task<FeedRead> task) {
        std::optional<FeedRead> result;
        // Takes the task and the target as parameters and captures nothing: a coroutine's frame
        // keeps its parameters, but captures stay in the lambda object, which may be gone when the
        // coroutine resumes.
        auto keep = [](rt::Task<FeedRead> awaited, std::optional<FeedRead>* into) -> rt::Task<void> {
            *into = co_await std::move(awaited);
        };
        rt::spawn(loop.loop, keep(std::move(task), &result));
        loop.loop.runUntil([&] { return result.has_value(); }, vexo::testing::kGiveUp);
        return result.value_or(FeedRead::failed("(no answer)"));
    }
    FeedRead github(GitHubEvent event, std::optional<std::string> after, std::string label = "") {
        return read(GitHubFeed{"o/r", event, std::move(label)}.read(std::move(after), gh(), limits));
    }
    // Sorted keys and unescaped slashes give each item one fixed spelling to compare. A refusal or
    // failure also gives an empty list, so a test that expects no items checks the cursor too.
    static std::vector<std::string> payload(const FeedRead& read) {
        std::vector<std::string> lines;
        if (const auto* page = std::get_if<FeedRead::Page>(&read.outcome))
            for (const JSON& item : page->items)
                lines.push_back(*item.text({.keys = base::JsonKeyOrder::sorted, .slash = base::JsonSlash::plain}));
        return lines;
    }
    // The placeholder text keeps a read that gave no page apart from a page that has no cursor,
    // which is an empty optional.
    static std::optional<std::string> cursor(const FeedRead& read) {
        const auto* page = std::get_if<FeedRead::Page>(&read.outcome);
        return page ? page->cursor : std::optional<std::string>("(not a page)");
    }
    static std::string message(const FeedRead& read) {
        if (const auto* refused = std::get_if<FeedRead::Refused>(&read.outcome)) return "refused: " + refused->message;
        if (const auto* failed = std::get_if<FeedRead::Failed>(&read.outcome)) return "failed: " + failed->message;
        return "page";
    }
};

// Pads numeric cursors to 20 digits, for example 18 zeros and "42". At a fixed width text order
// agrees with number order; unpadded, "42" would sort after "243". Twenty zeros stand before every
// positive number.
std::string zeros(std::size_t count) { return std::string(count, '0'); }

// Without a cursor nothing is delivered, and the newest entry becomes the starting point: of 42,
// 41 and 40 it is 42. An empty list still gives a cursor, 20 zeros for a numbered event and a time
// for merged pulls, so the next read is no longer a first one.
TEST_F(FeedReadTest, AFirstGitHubReadOnlyRecordsWhereTheRepositoryStands) {
    pages[1] = printed(issues({42, 41, 40}));
    FeedRead first = github(GitHubEvent::issueOpened, std::nullopt);
    EXPECT_TRUE(payload(first).empty());
    EXPECT_EQ(cursor(first), zeros(18) + "42");
    ASSERT_EQ(commands.size(), 1u);
    commands.clear();
    pages.clear();
    FeedRead pulls = github(GitHubEvent::pullOpened, std::nullopt);
    // The address has to be quoted, because the shell would take a bare ampersand as the end of a
    // background command.
    EXPECT_EQ(commands, std::vector<std::string>{"gh api -X GET -H 'Accept: application/vnd.github+json' "
                                                 "'repos/o/r/pulls?state=all&sort=created&direction=desc&per_page=100&page=1'"});
    EXPECT_EQ(cursor(pulls), zeros(20));
    FeedRead merged = github(GitHubEvent::pullMerged, std::nullopt);
    EXPECT_EQ(cursor(merged), "2026-01-01T00:00:00Z");
}

// Of the five issues, 45 lacks the label, 44 is a pull request, and 42 and 41 are not newer than
// the cursor, which leaves 43. The label matches without regard to case.
TEST_F(FeedReadTest, ALaterGitHubReadDeliversWhatIsNewerOldestFirstAndFiltered) {
    // The substr call strips the brackets from the one-element array, so that its object can join
    // the handwritten ones.
    pages[1] = printed("[" + issues({45}).substr(1, issues({45}).size() - 2) +
                       ",{\"number\":44,\"labels\":[{\"name\":\"URGENT\"}],\"pull_request\":{}}," +
                       "{\"number\":43,\"labels\":[{\"name\":\"urgent\"}],\"body\":null},{\"number\":42},{\"number\":41}]");
    FeedRead read = github(GitHubEvent::issueOpened, zeros(18) + "42", "Urgent");
    EXPECT_EQ(payload(read), std::vector<std::string>{"{\"author\":null,\"body\":null,\"created\":null,\"labels\":[\"urgent\"],"
                                                      "\"number\":43,\"title\":null,\"url\":null}"});
    // The cursor moves to 45 although 45 was filtered out, so entries that fail the filter aren't
    // looked at again.
    EXPECT_EQ(cursor(read), zeros(18) + "45");
    EXPECT_EQ(commands.size(), 1u);

    // The list mixes event kinds, and the "closed" entry is dropped. The pull_request member
    // inside the issue is what makes "pull" true.
    pages[1] = printed("[{\"id\":9,\"event\":\"labeled\",\"label\":{\"name\":\"bug\"},\"actor\":{\"login\":\"bo\"},"
                       "\"issue\":{\"number\":3,\"pull_request\":{}},\"created_at\":\"t\"},{\"id\":8,\"event\":\"closed\"}]");
    EXPECT_EQ(payload(github(GitHubEvent::issueLabeled, zeros(20))),
              std::vector<std::string>{"{\"at\":\"t\",\"body\":null,\"by\":\"bo\",\"label\":\"bug\",\"number\":3,\"pull\":true,"
                                       "\"title\":null,\"url\":null}"});
    // The issue number comes from the end of issue_url: 17 for the first, null where nothing
    // follows the last slash. The comment with id 4 comes out before id 5, oldest first.
    pages[1] = printed("[{\"id\":5,\"issue_url\":\"https://x/issues/17\"},{\"id\":4,\"issue_url\":\"https://x/issues/\"}]");
    EXPECT_EQ(payload(github(GitHubEvent::issueComment, zeros(20))),
              (std::vector<std::string>{"{\"author\":null,\"body\":null,\"created\":null,\"number\":null,\"url\":null}",
                                        "{\"author\":null,\"body\":null,\"created\":null,\"number\":17,\"url\":null}"}));
    // Workflow runs arrive wrapped in an object instead of a bare array, and their cursor is a
    // time rather than a padded number.
    pages[1] = printed("{\"workflow_runs\":[{\"updated_at\":\"2026-02-02T00:00:00Z\",\"run_attempt\":2,\"name\":\"CI\"}]}");
    FeedRead runs = github(GitHubEvent::workflowFailed, "2026-01-01T00:00:00Z");
    EXPECT_EQ(payload(runs), std::vector<std::string>{"{\"attempt\":2,\"branch\":null,\"event\":null,\"sha\":null,"
                                                      "\"title\":null,\"updated\":\"2026-02-02T00:00:00Z\",\"url\":null,"
                                                      "\"workflow\":\"CI\"}"});
    // The draft's time is newer than the cursor, yet it is neither delivered nor counted: unlike
    // an issue dropped by its label, it leaves the cursor where it was.
    pages[1] = printed("[{\"draft\":true,\"published_at\":\"2026-03-01T00:00:00Z\"}]");
    FeedRead drafts = github(GitHubEvent::releasePublished, "2026-01-01T00:00:00Z");
    EXPECT_TRUE(payload(drafts).empty());
    EXPECT_EQ(cursor(drafts), "2026-01-01T00:00:00Z");
}

TEST_F(FeedReadTest, PagingStopsAtTheCursorAShortPageOrFivePages) {
    auto numbered = [](int from, int count) {
        std::vector<int> numbers;
        for (int n = from; n > from - count; --n) numbers.push_back(n);
        return numbers;
    };
    // The pages hold 243 to 144 and 143 to 44. The cursor 50 lies on the second, so no third is
    // asked for, and 51 to 243 makes 193 items.
    pages[1] = printed(issues(numbered(243, 100)));
    pages[2] = printed(issues(numbered(143, 100)));
    FeedRead two = github(GitHubEvent::issueOpened, zeros(18) + "50");
    EXPECT_EQ(payload(two).size(), 193u);
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(cursor(two), zeros(17) + "243");
    EXPECT_NE(payload(two).front().find("\"number\":51"), std::string::npos);

    commands.clear();
    // Six full pages are on offer, 1000 down to 401, but only five are read: 1000 to 501, which is
    // 500 items. The cursor still moves to the newest, 1000.
    for (int page = 1; page <= 6; ++page) pages[page] = printed(issues(numbered(1000 - (page - 1) * 100, 100)));
    FeedRead capped = github(GitHubEvent::issueOpened, zeros(20));
    EXPECT_EQ(commands.size(), 5u);
    EXPECT_EQ(payload(capped).size(), 500u);
    EXPECT_EQ(cursor(capped), zeros(16) + "1000");
}

// Refusals are for a missing sign-in or an unreachable repository; the other cases are failures.
TEST_F(FeedReadTest, GhFailuresAreToldApart) {
    struct Case {
        ProcessResult result;
        std::string message;
    };
    ProcessResult missing;
    missing.launchError = "No such file";
    ProcessResult notFound;
    // 127 is the status a shell gives when it can't find the command, so it counts the same as a
    // process that couldn't be launched.
    notFound.status = 127;
    ProcessResult signedOut;
    signedOut.status = 4;
    signedOut.error = "To get started with GitHub CLI, please run:  gh auth login";
    ProcessResult noRepo;
    noRepo.status = 1;
    noRepo.error = "gh: Not Found (HTTP 404)\n";
    ProcessResult other;
    other.status = 1;
    // The spaces and the line break around the text are there to be trimmed; the "gh: " in the
    // expected message is from gh's own output.
    other.error = "  gh: Server Error (HTTP 500)\n";
    const Case cases[] = {
        {missing, "failed: gh isn't installed"},
        {notFound, "failed: gh isn't installed"},
        {signedOut, "refused: gh isn't signed in"},
        {noRepo, "refused: no repo o/r, or gh can't see it"},
        {other, "failed: gh: Server Error (HTTP 500)"},
        {printed("not json"), "failed: unreadable answer"},
    };
    for (const Case& c : cases) {
        pages[1] = c.result;
        EXPECT_EQ(message(github(GitHubEvent::issueOpened, zeros(20))), c.message);
    }
}

class URLFeedTest : public FeedReadTest {
protected:
    vexo::testing::LoopbackServer server;

    // The scripted gh goes along with every request, but matters only to the "github" sign-in
    // choice, which may ask it for a token.
    FeedRead feed(const std::string& url, const std::string& auth, std::optional<std::string> after = std::nullopt) {
        return read(FeedSource::feed(URL(url), auth, std::move(after), gh(), limits));
    }
    // Queues one answer. Answers are used up in the order they were queued, so a redirect and the
    // page it leads to are queued one after the other.
    void answer(int status, std::string body, std::vector<std::string> headers = {}) {
        server.answer({status, std::move(body), "application/json", {}, false, std::move(headers)});
    }
    // The index counts all requests this server has received in the test, from 0, and at() throws
    // if there was no such request. The list is held in a local so that the lines stay alive
    // during the loop. The prefix is 15 characters long, so what returns is the value, such as
    // "Bearer secret".
    std::optional<std::string> authorization(std::size_t request) {
        std::vector<vexo::testing::LoopbackServer::Received> received = server.received();
        for (const std::string& line : received.at(request).headerLines)
            if (line.starts_with("Authorization: ")) return line.substr(15);
        return std::nullopt;
    }
};

TEST_F(URLFeedTest, APageKeepsTheAddressesQueryAndJudgesTheAnswer) {
    answer(200, R"({"items":[{"a":1},"two"],"cursor":"c/2","more":true})");
    FeedRead read = feed(server.origin() + "/feed?x=1", "");
    EXPECT_EQ(server.received()[0].target, "/feed?x=1&limit=50");
    EXPECT_FALSE(authorization(0));
    EXPECT_EQ(payload(read), (std::vector<std::string>{"{\"a\":1}", "\"two\""}));
    EXPECT_EQ(cursor(read), "c/2");
    EXPECT_TRUE(std::get<FeedRead::Page>(read.outcome).more);

    // An answer without a cursor keeps the one that was sent. In the address that cursor is
    // percent-encoded; a bare ampersand would otherwise end the parameter.
    answer(200, R"({"items":[]})");
    EXPECT_EQ(cursor(feed(server.origin() + "/feed", "", "c/2 &")), "c/2 &");
    EXPECT_EQ(server.received()[1].target, "/feed?limit=50&after=c%2F2%20%26");

    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {200, "[]", "failed: not {items, cursor, more}"},
        {200, R"({"cursor":"x"})", "failed: not {items, cursor, more}"},
        {200, R"({"items":[],"more":"yes"})", "failed: not {items, cursor, more}"},
        {204, "", "failed: status 204"},
        {403, "", "refused: status 403"},
        {401, "", "refused: status 401"},
        {500, "", "failed: status 500"},
    };
    for (const Case& c : cases) {
        answer(c.status, c.body);
        EXPECT_EQ(message(feed(server.origin() + "/feed", "")), c.message) << c.body;
    }
    // Comes last because the limit stays for the rest of the test. The body is 29 characters long
    // against a limit of 10.
    limits.answer = 10;
    answer(200, R"({"items":[1,2,3,4,5,6,7,8,9]})");
    EXPECT_EQ(message(feed(server.origin() + "/feed", "")), "failed: answer too large");
}

TEST_F(URLFeedTest, EachSignInChoiceSendsItsCredentialOnlyWhereItMay) {
    // The item is filed under the host name as the address spells it. The saved line break must
    // not reach the header, where it would end the line.
    keychain::Keychain().save("127.0.0.1", "me", "from-keychain\n");
    answer(200, R"({"items":[]})");
    feed(server.origin() + "/feed", "keychain");
    EXPECT_EQ(authorization(0), "Bearer from-keychain");

    // gh's token goes only to GitHub's API host; for any other host "github" uses the Keychain.
    limits.githubHost = "127.0.0.1";
    // The token command has no page parameter, so its answer is entry 0.
    pages[0] = printed("gho_token\n");
    answer(200, R"({"items":[]})");
    feed(server.origin() + "/feed", "github");
    EXPECT_EQ(authorization(1), "Bearer gho_token");
    EXPECT_EQ(commands.back(), "gh auth token");
    // Only the status changes; the entry still holds the token text, so this shows that output
    // from a failed command is not used.
    pages[0].status = 1;
    EXPECT_EQ(message(feed(server.origin() + "/feed", "github")), "refused: gh isn't signed in");
    limits.githubHost = "api.github.com";
    EXPECT_EQ(message(feed("http://localhost:" + std::to_string(server.port()) + "/feed", "github")),
              "refused: no Keychain item named localhost");

    std::size_t sent = server.received().size();
    // Plain http passes for loopback but not for this host. No Keychain item exists for it either,
    // so the message shows that the https rule is checked before the lookup.
    EXPECT_EQ(message(feed("http://feeds.example/feed", "keychain")), "refused: sign-in needs https");
    EXPECT_EQ(message(feed("http://feeds.example/feed", "github")), "refused: sign-in needs https");
    EXPECT_EQ(server.received().size(), sent);
}

TEST_F(URLFeedTest, ARedirectToAnotherOriginDropsTheCredential) {
    // The two servers listen on different ports, which is enough to make them different origins.
    vexo::testing::LoopbackServer other;
    keychain::Keychain().save("127.0.0.1", "me", "secret");
    answer(302, "", {"Location: " + other.origin() + "/moved"});
    other.answer({200, R"({"items":[7]})"});
    FeedRead read = feed(server.origin() + "/feed", "keychain");
    EXPECT_EQ(payload(read), std::vector<std::string>{"7"});
    EXPECT_EQ(authorization(0), "Bearer secret");
    ASSERT_EQ(other.received().size(), 1u);
    EXPECT_EQ(other.received()[0].target, "/moved");
    std::vector<vexo::testing::LoopbackServer::Received> moved = other.received();
    for (const std::string& line : moved[0].headerLines) EXPECT_FALSE(line.starts_with("Authorization")) << line;

    // A relative Location stays on the same origin, so here the credential must go along with the
    // second request too.
    answer(307, "", {"Location: /same"});
    answer(200, R"({"items":[8]})");
    feed(server.origin() + "/feed", "keychain");
    EXPECT_EQ(server.received().back().target, "/same");
    EXPECT_EQ(authorization(server.received().size() - 1), "Bearer secret");
}

// gh itself: the fake gh first on the PATH that the login shell of a temporary home sets, answering
// from a loopback service.
class GhThroughTheLoginShell : public FeedReadTest {
protected:
    vexo::testing::LoopbackServer service;
    // Bash as a login shell reads .bash_profile, the file the constructor writes.
    vexo::testing::ScopedEnvironment shellProgram{"SHELL", "/bin/bash"};
    // Must be declared after the service, whose origin it reads during initialisation.
    vexo::testing::ScopedEnvironment serviceOrigin{"FAKE_GH_SERVICE", service.origin()};
    vexo::testing::ScopedEnvironment token{"FAKE_GH_TOKEN", "gho_fake"};

    // The link gives the built fake the name gh, and the profile puts its folder ahead of the
    // existing PATH, which the shell expands when it reads the file. The stream is a temporary, so
    // the file is written and closed by the end of the statement.
    GhThroughTheLoginShell() {
        std::filesystem::path bin = scratch.folder("gh-bin");
        std::filesystem::create_symlink(vexo::testing::outputFolder() / "fake-gh", bin / "gh");
        std::ofstream(homeFolder / ".bash_profile") << "export PATH=\"" << bin.string() << ":$PATH\"\n";
    }
    // Runs real processes through the plugin scope. The runner holds its own shared reference to
    // the scope.
    ProcessRunner shell() {
        return [scope = scope](ProcessRequest request) -> rt::Task<ProcessResult> {
            ProcessResult result = co_await scope->run(std::move(request));
            co_return result;
        };
    }
    // Hides the base's helper of the same name, so tests that have a task in hand must call that
    // one with its class name.
    FeedRead read(GitHubEvent event, std::optional<std::string> after) {
        return FeedReadTest::read(GitHubFeed{"o/r", event, ""}.read(std::move(after), shell(), limits));
    }
};

TEST_F(GhThroughTheLoginShell, ReadsTheEventsListAndTellsItsFailuresApart) {
    service.answer({200, R"([{"number":42},{"number":41}])"});
    FeedRead first = read(GitHubEvent::pullOpened, std::nullopt);
    ASSERT_EQ(service.received().size(), 1u) << message(first);
    EXPECT_EQ(service.received()[0].target, "/repos/o/r/pulls?state=all&sort=created&direction=desc&per_page=100&page=1");
    EXPECT_EQ(cursor(first), zeros(18) + "42");

    service.answer({200, R"([{"number":44,"title":"New"},{"number":43},{"number":42}])"});
    FeedRead later = read(GitHubEvent::pullOpened, zeros(18) + "42");
    ASSERT_EQ(payload(later).size(), 2u);
    // Index 1 is issue 44, the newer of the two, because items come oldest first.
    EXPECT_NE(payload(later)[1].find("\"title\":\"New\""), std::string::npos);

    service.answer({404, R"({"message":"Not Found"})"});
    EXPECT_EQ(message(read(GitHubEvent::pullOpened, std::nullopt)), "refused: no repo o/r, or gh can't see it");

    // Each command starts a new login shell, so removing the link takes effect at the next read.
    std::filesystem::remove(scratch / "gh-bin" / "gh");
    EXPECT_EQ(message(read(GitHubEvent::pullOpened, std::nullopt)), "failed: gh isn't installed");
}

TEST_F(GhThroughTheLoginShell, GitHubSignInSendsGhsTokenToTheApiHostOnly) {
    limits.githubHost = "127.0.0.1";
    service.answer({200, R"({"items":[]})"});
    FeedRead page = FeedReadTest::read(FeedSource::feed(URL(service.origin() + "/feed"), "github", std::nullopt, shell(), limits));
    EXPECT_EQ(message(page), "page");
    EXPECT_TRUE(service.received().at(0).hasHeader("Authorization: Bearer gho_fake"));
    // Unsets the token for the rest of this test. As a local it is destroyed before the fixture's
    // own setting of the same variable, so the two are undone in reverse order.
    vexo::testing::ScopedEnvironment signedOut{"FAKE_GH_TOKEN", std::nullopt};
    EXPECT_EQ(message(FeedReadTest::read(FeedSource::feed(URL(service.origin() + "/feed"), "github", std::nullopt, shell(), limits))),
              "refused: gh isn't signed in");
}

}  // namespace
}  // namespace vexo::clockwork
