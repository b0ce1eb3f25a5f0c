// The account values and errors, the plug-in account client, and the host's requests to the
// service's API over a real loopback connection.

#include "Kit/AccountHTTP.h"
#include "Kit/PluginScope.h"

#include "TestSupport/LoopbackServer.h"
#include "Testing/FakeHost.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/ScratchFolder.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using testing::bytes;

// Checks account code at three levels: plain values and their JSON, the plug-in's account client
// against a fake account service, and sendAccountRequest against a loopback server. Asynchronous
// calls come back as tasks, which a test runs to completion on its fixture's loop before it looks
// at what the fake or the server recorded. Failures are mostly compared as text through failureOf,
// so the exact wording shown to users is part of what is tested. The origins given here are shared
// sample data for the value tests.
AccountOrigins origins() {
    return {URL("https://api.forgely.test"), URL("https://forgely.test"), URL("https://git.forgely.test")};
}

// Folds both outcomes into one string, so a single comparison covers success and failure. The
// task's result is dropped, and an exception not derived from std::exception passes through to the
// test.
template <class T>
std::string failureOf(rt::MainLoop& loop, rt::Task<T> task) {
    try {
        rt::runToCompletionForTesting(loop, std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "succeeded";
}

TEST(AccountValues, TextsStatesAndOrigins) {
    EXPECT_STREQ(AccountError::refused(404, std::nullopt, "Not Found").what(), "Forgely refused (404): Not Found");
    // The code "x" does not show up in the text, and an empty message still leaves the colon and
    // the space after it.
    EXPECT_STREQ(AccountError::refused(500, "x", "").what(), "Forgely refused (500): ");
    EXPECT_STREQ(AccountError::unreachable("timed out").what(), "Couldn't reach Forgely: timed out");
    EXPECT_STREQ(AccountError::signedOut().what(), "Not signed in to Forgely.");

    // Until a name is set, displayName falls back to "ada"; a name that is set wins.
    Account account{"1", "ada", "", std::nullopt, std::nullopt, origins()};
    EXPECT_EQ(account.displayName(), "ada");
    account.name = "Ada L.";
    EXPECT_EQ(account.displayName(), "Ada L.");
    EXPECT_EQ(SignInState::signedIn(account).account(), account);
    // Only signedIn carries an account. The other four states must give nothing, even waiting,
    // which has a code and an address of its own.
    for (const SignInState& state : {SignInState::signedOut(), SignInState::checking(),
                                     SignInState::waiting("ABCD-1234", URL("https://forgely.test/device"), Date{}),
                                     SignInState::failed("denied")})
        EXPECT_EQ(state.account(), std::nullopt);

    Data json = encodeJSON(origins());
    // The comparison is byte for byte, so it fixes the key order (api, web, git) and the escaping
    // of each slash as "\/".
    EXPECT_EQ(std::string(json.begin(), json.end()),
              R"({"api":"https:\/\/api.forgely.test","web":"https:\/\/forgely.test","git":"https:\/\/git.forgely.test"})");
    EXPECT_EQ(decodeJSON<AccountOrigins>(json), origins());
    // All three origins are required: this object lacks "git", and the next one has every key but
    // a text that is no URL. Both must fail as decoding errors and not yield a partly filled
    // value.
    EXPECT_THROW(decodeJSON<AccountOrigins>(bytes(R"({"api":"https://a","web":"https://b"})")), DecodingError);
    EXPECT_THROW(decodeJSON<AccountOrigins>(bytes(R"({"api":"not a url","web":"https://b","git":"https://c"})")),
                 DecodingError);
}

TEST(PluginAccount, RefusalReadsTheServicesOwnWords) {
    HTTPResponse response{URL("https://api.forgely.test/repos"), 422, {}};
    // "<html>" is 6 bytes and the x's are 293, so 299 bytes precede the two-byte é. A cut after
    // 300 bytes keeps only its first half, which is why the expected message is the first 299
    // bytes followed by the replacement character U+FFFD.
    std::string html = "<html>" + std::string(293, 'x') + "\u00e9</html>";  // the é straddles byte 300
    struct Case {
        std::string body;
        std::int64_t status;
        std::optional<std::string> code;
        std::string message;
    };
    // The message is the "error" text when the body is an object holding one, even an empty one;
    // otherwise it is the body itself. A code survives a missing "error", as in the second case,
    // but an "error" of the wrong type, such as 7, discards the code too.
    for (const Case& c : {
             Case{R"({"error":"Repository exists","code":"exists"})", 422, "exists", "Repository exists"},
             Case{R"({"code":"exists"})", 422, "exists", R"({"code":"exists"})"},
             Case{R"({"error":"","extra":[1]})", 422, std::nullopt, ""},
             Case{R"({"error":7,"code":"x"})", 422, std::nullopt, R"({"error":7,"code":"x"})"},
             Case{R"(["error"])", 422, std::nullopt, R"(["error"])"},
             Case{html, 422, std::nullopt, html.substr(0, 299) + "\uFFFD"},
             Case{"", 500, std::nullopt, ""},
         }) {
        SCOPED_TRACE(c.body.substr(0, 40));
        response.statusCode = c.status;
        AccountError error = PluginAccount::refusal(bytes(c.body), response);
        EXPECT_EQ(error.kind(), AccountError::Kind::refused);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.message(), c.message);
    }
    // The response still has the status of the loop's last case, so the text says 500 and not the
    // 422 it was built with.
    EXPECT_STREQ(PluginAccount::refusal(bytes(R"({"error":"Repository exists","code":"exists"})"), response).what(),
                 "Forgely refused (500): Repository exists");
}

// Gives each test a plug-in scope named "exhibit" on a fake host. The test keeps its own pointer
// to the fake account, to script answers beforehand and to read the recorded requests afterwards.
class PluginAccountTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeAccount> account = std::make_shared<testing::FakeAccount>();
    std::shared_ptr<PluginScope> scope;

    void SetUp() override {
        // Set before makeScope, so the scope is made for a host that already has an account
        // service. On a host without one, calls fail as signed out, as the NoAccount test shows.
        host->accountService = account;
        scope = host->makeScope("exhibit");
    }
};

TEST_F(PluginAccountTest, CallAcceptsOnlyTwoHundreds) {
    // The pairs 199/200 and 299/300 sit on both sides of each limit, so an off-by-one in the range
    // check fails here. 304 shows that a redirection status counts as a refusal as well.
    for (std::int64_t status : {200, 299, 199, 300, 304, 404, 500}) {
        SCOPED_TRACE(status);
        account->answer("/x", status, R"({"ok":true})");
        std::string outcome = failureOf(fixture.loop, scope->account().call("GET", "/x"));
        if (status >= 200 && status <= 299) EXPECT_EQ(outcome, "succeeded");
        else EXPECT_EQ(outcome, "Forgely refused (" + std::to_string(status) + R"(): {"ok":true})");
    }
    // This is the request of the last round. Its plug-in name comes from the scope, not from the
    // caller, and the other values are what call fills in when it is given only a method and a
    // path.
    const auto& sent = account->requests.back();
    EXPECT_EQ(sent.plugin, "exhibit");
    EXPECT_EQ(sent.contentType, "application/json");
    EXPECT_EQ(sent.timeout, 30);
    EXPECT_EQ(sent.body, std::nullopt);
}

TEST_F(PluginAccountTest, JSONCallsEncodeAndDecode) {
    account->answer("/repos", 201, R"({"id":"r1","name":"site"})");
    // The map is written as the JSON body and the answer's body is read back into the type named
    // in the template argument. The 201 passes because json, like call, takes a status from 200 to
    // 299 as success.
    auto answer = rt::runToCompletionForTesting(
        fixture.loop, scope->account().json<std::map<std::string, std::string>>(
                          "POST", "/repos", std::map<std::string, std::string>{{"name", "site"}}));
    EXPECT_EQ(answer.at("id"), "r1");
    EXPECT_EQ(account->requests.back().body, bytes(R"({"name":"site"})"));
    EXPECT_EQ(account->requests.back().method, "POST");

    // A value that cannot be written as JSON is refused before anything is sent.
    std::size_t sent = account->requests.size();
    // The exception must come out of call itself, since the returned task is never run here. JSON
    // has no form for infinity, which makes it a value that cannot be encoded.
    EXPECT_THROW((void)scope->account().call("POST", "/x", std::numeric_limits<double>::infinity()), EncodingError);
    EXPECT_EQ(account->requests.size(), sent);

    // A passed-through request keeps its status.
    account->answer("/raw", 404, "missing");
    // Unlike call, request does not turn a 404 into an AccountError, so its caller has to look at
    // the status itself.
    HTTPAnswer raw = rt::runToCompletionForTesting(
        fixture.loop, scope->account().request("GET", "/raw", std::nullopt, "text/plain", 5));
    EXPECT_EQ(raw.response.statusCode, 404);
}

TEST_F(PluginAccountTest, AFileBodyReachesTheHostAsAFile) {
    testing::ScratchFolder folder;
    base::writeFileAtomically(folder / "site.tar.gz", std::string_view("archive bytes"));
    const std::string path = (folder / "site.tar.gz").string();
    rt::runToCompletionForTesting(fixture.loop, scope->account().request("POST", "/artifacts", AccountBody::fromFile(path),
                                                                         "application/gzip", 150));
    // The recorded path shows that the body was handed over as a file reference, while the
    // recorded bytes show that the reference leads to the right content.
    EXPECT_EQ(account->requests.back().bodyFile, path);
    EXPECT_EQ(account->requests.back().body, bytes("archive bytes"));
    EXPECT_EQ(account->requests.back().contentType, "application/gzip");
}

TEST_F(PluginAccountTest, TokensAndChangesGoThroughTheHost) {
    TokenRequest request{{"deploy"}, std::vector<std::string>{"ada/site"}, 600, "upload"};
    AccountToken token = rt::runToCompletionForTesting(fixture.loop, scope->account().token(request));
    // The fake records each token request together with the plug-in's id, so the host can tell
    // which plug-in asks.
    EXPECT_EQ(account->tokenRequests.back(), std::make_pair(std::string("exhibit"), request));
    rt::runToCompletionForTesting(fixture.loop, scope->account().revoke(token));
    EXPECT_EQ(account->revoked.back().second, token);

    int changes = 0;
    scope->onAccountChange([&] { ++changes; });
    account->setState(SignInState::checking());
    // Disposing between the two state changes is the point: the first change is counted, the
    // second must not be, and no observer may stay registered. A handler left behind would also
    // hold a reference to this test's local counter.
    scope->dispose();
    account->setState(SignInState::signedOut());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(account->observerCount(), 0u);
}

// No account service is installed on this host, so the client has to answer by itself: the state
// reads as signed out, and every kind of call fails with the same text when its task runs.
TEST(NoAccount, EverythingFailsSignedOut) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    PluginAccount account = host->makeScope("p")->account();
    EXPECT_EQ(account.state(), SignInState::signedOut());
    EXPECT_EQ(account.current(), std::nullopt);
    std::string text = "Not signed in to Forgely.";
    EXPECT_EQ(failureOf(fixture.loop, account.token({})), text);
    EXPECT_EQ(failureOf(fixture.loop, account.revoke({})), text);
    EXPECT_EQ(failureOf(fixture.loop, account.request("GET", "/", std::nullopt, "", 1)), text);
    EXPECT_EQ(failureOf(fixture.loop, account.call("GET", "/")), text);
    EXPECT_EQ(failureOf(fixture.loop, account.json<base::Json>("GET", "/")), text);
}

// Sends real HTTP requests to a server on this machine. The proxy variable is set for the life of
// each test, so a request that honoured it would never arrive at the server.
class AccountHTTPTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    testing::LoopbackServer server;
    // A proxy that does not exist: loopback requests must never go through it.
    testing::ScopedEnvironment proxy{"http_proxy", "http://127.0.0.1:9"};

    rt::Task<HTTPAnswer> send(std::string path, AccountBody body = std::nullopt, std::string method = "POST") {
        // The base ends in a slash and the path begins with one, yet they must join with a single
        // slash: "/api/" and "/repos/ada/site?x=1" arrive as "/api/repos/ada/site?x=1", with the
        // query kept.
        return sendAccountRequest(URL(server.origin() + "/api/"), "tok-123", std::move(method), std::move(path),
                                  std::move(body), "application/json", 5);
    }
};

TEST_F(AccountHTTPTest, SendsTheRequestWithItsTokenAndGivesBackAnyStatus) {
    server.answer({422, R"({"error":"Repository exists","code":"exists"})"});
    HTTPAnswer answer = rt::runToCompletionForTesting(fixture.loop, send("/repos/ada/site?x=1", bytes(R"({"a":1})")));
    // A 422 comes back as an ordinary answer; the sender does not judge statuses. The caller makes
    // the error from the same body and response through refusal, as the lines below do.
    EXPECT_EQ(answer.response.statusCode, 422);
    EXPECT_EQ(answer.response.header("content-type"), "application/json");
    EXPECT_STREQ(PluginAccount::refusal(answer.body, answer.response).what(), "Forgely refused (422): Repository exists");

    auto received = server.received();
    // An assertion and not an expectation, because the lines below index the first request and
    // must not run on an empty list.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/api/repos/ada/site?x=1");
    EXPECT_TRUE(received[0].hasHeader("Authorization: Bearer tok-123"));
    EXPECT_TRUE(received[0].hasHeader("Content-Type: application/json"));
    EXPECT_EQ(received[0].body, R"({"a":1})");

    rt::runToCompletionForTesting(fixture.loop, send("/empty", std::nullopt, "PUT"));
    EXPECT_EQ(server.received().back().method, "PUT");
    // A PUT without a body must still state a length of zero, so that the server knows none
    // follows.
    EXPECT_TRUE(server.received().back().hasHeader("Content-Length: 0"));
    rt::runToCompletionForTesting(fixture.loop, send("/list", std::nullopt, "GET"));
    EXPECT_EQ(server.received().back().method, "GET");
}

TEST_F(AccountHTTPTest, SendsAFilesBytesAsTheBodyAndFailsWithoutTheFile) {
    testing::ScratchFolder folder;
    std::string archive(300'000, '\0');
    // The low byte of i * 31 runs through all 256 values before it repeats, so the file holds zero
    // bytes and line breaks. Sending that stopped at one of them or altered it would be noticed.
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 31);
    base::writeFileAtomically(folder / "site.tar.gz", archive);
    server.answer({201, "{}"});
    HTTPAnswer answer = rt::runToCompletionForTesting(
        fixture.loop, send("/artifacts", AccountBody::fromFile((folder / "site.tar.gz").string())));
    EXPECT_EQ(answer.response.statusCode, 201);
    ASSERT_EQ(server.received().size(), 1u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 300,000-byte strings.
    EXPECT_TRUE(server.received()[0].body == archive);
    EXPECT_TRUE(server.received()[0].hasHeader("Authorization: Bearer tok-123"));

    const std::string failure =
        failureOf(fixture.loop, send("/artifacts", AccountBody::fromFile((folder / "missing").string())));
    EXPECT_TRUE(failure.starts_with("Couldn't reach Forgely: ")) << failure;
    // Still only the first request: a file that can't be read must fail before anything arrives at
    // the server.
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(AccountHTTPTest, RefusesWhatCouldLeaveTheServiceOrGoInTheClear) {
    struct Case {
        std::string api;
        std::string path;
        std::string failure;
    };
    // The first two cases vary the service address, the others the path. The path cases use the
    // live server's origin, so a request that slipped through would be recorded and caught by the
    // check after the loop. "%2E%2e" stands for "..", so the segment check must see through
    // percent escapes in either letter case, and a line break in a path could otherwise start a
    // header of its own.
    for (const Case& c : {
             Case{"http://forgely.test", "/repos",
                  "Couldn't reach Forgely: Refusing to send to http://forgely.test: only https is allowed, and plain "
                  "http only to this machine."},
             Case{"ftp://127.0.0.1", "/x",
                  "Couldn't reach Forgely: Refusing to send to ftp://127.0.0.1: only https is allowed, and plain http "
                  "only to this machine."},
             Case{server.origin(), "repos", "Couldn't reach Forgely: An API path begins with one \"/\"."},
             Case{server.origin(), "//evil.test/x", "Couldn't reach Forgely: An API path begins with one \"/\"."},
             Case{server.origin(), "/a/../admin", "Couldn't reach Forgely: An API path can't hold \".\" or \"..\" segments."},
             Case{server.origin(), "/a/%2E%2e/admin", "Couldn't reach Forgely: An API path can't hold \".\" or \"..\" segments."},
             Case{server.origin(), "/a b", "Couldn't reach Forgely: An API path can't hold white space, control characters, \"\\\" or \"#\"."},
             Case{server.origin(), "/a\r\nX-Evil: 1", "Couldn't reach Forgely: An API path can't hold white space, control characters, \"\\\" or \"#\"."},
         }) {
        SCOPED_TRACE(c.api + c.path);
        EXPECT_EQ(failureOf(fixture.loop, sendAccountRequest(URL(c.api), "tok", "GET", c.path, std::nullopt, "", 5)),
                  c.failure);
    }
    EXPECT_TRUE(server.received().empty());

    // These two go straight to sendHTTPBlocking, so that layer must check by itself: a lower-case
    // method is refused, and so is a header value whose line break would add a second header.
    HTTPRequest badMethod{"get", URL(server.origin()), {}, std::nullopt, 5};
    EXPECT_THROW(sendHTTPBlocking(badMethod), HTTPError);
    HTTPRequest badHeader{"GET", URL(server.origin()), {{"X-A", "1\r\nX-B: 2"}}, std::nullopt, 5};
    EXPECT_THROW(sendHTTPBlocking(badHeader), HTTPError);
    EXPECT_TRUE(server.received().empty());
}

TEST_F(AccountHTTPTest, AConnectionThatFailsIsUnreachable) {
    int closedPort;
    {
        // The server lives only in this block. It supplies a port that was just in use, and once
        // it is destroyed nothing listens there, so the connection below fails.
        testing::LoopbackServer gone;
        closedPort = gone.port();
    }
    std::string failure = failureOf(fixture.loop, sendAccountRequest(URL("http://127.0.0.1:" + std::to_string(closedPort)),
                                                                     "tok", "GET", "/x", std::nullopt, "", 5));
    EXPECT_TRUE(failure.starts_with("Couldn't reach Forgely: ")) << failure;
    // The failure text may reach the user or a log, so it must not contain the token that was
    // sent.
    EXPECT_EQ(failure.find("tok"), std::string::npos);
}

TEST(HTTPClient, LoopbackHostsAndSendableURLs) {
    struct Case {
        std::string_view host;
        bool loopback;
    };
    for (const Case& c : {Case{"localhost", true}, Case{"LOCALHOST", true}, Case{"127.0.0.1", true},
                          Case{"127.255.0.9", true}, Case{"[::1]", true}, Case{"::1", true}, Case{"128.0.0.1", false},
                          Case{"127.0.0.1.evil.test", false}, Case{"localhost.evil.test", false}, Case{"0.0.0.0", false},
                          Case{"[::ffff:127.0.0.1]", false}, Case{"", false}}) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(isLoopbackHost(c.host), c.loopback);
    }
    EXPECT_NO_THROW(checkSendableURL(URL("https://forgely.test/x")));
    EXPECT_NO_THROW(checkSendableURL(URL("http://[::1]:8080/x")));
    for (std::string_view refused : {"http://forgely.test", "http://127.0.0.1@evil.test/", "file:///etc/passwd",
                                     "https://", "https://a b.test/", "gopher://127.0.0.1/"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(checkSendableURL(URL(std::string(refused))), HTTPError);
    }
}

}  // namespace
}  // namespace vexo
