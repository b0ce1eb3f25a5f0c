// The signed-in Forgely account: addresses from the settings, the token from the keychain, the
// account the service names, tokens for plug-ins, and requests with the token.

#include "HostFixture.h"

#include "TestSupport/LoopbackServer.h"

#include "Keychain/Keychain.h"

namespace vexo::host {
namespace {

using testing::HostFixture;
using vexo::testing::LoopbackServer;

// Runs the host's account against a loopback server and checks both the sign-in state and the
// requests that arrived. A test queues the server's answers, gives the host its addresses with
// configure, puts a token in the keychain if it needs one, and calls settle before looking at the
// state. Answers are used up in the order they were queued, so that order has to match the order
// of the calls.
class AccountTest : public HostFixture {
protected:
    // Serves as the setting and also as the account name of the keychain entry, so a token saved
    // under any other address would not be found.
    std::string api() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    void configure(Host& host) {
        host.setSetting("vexo", "vexo.forgely.api", SettingValue(api()));
        host.setSetting("vexo", "vexo.forgely.web", SettingValue("https://forgely.example"));
    }
    // Waits until the state is anything but Checking. It does not tell success from failure, so
    // the tests check that themselves.
    void settle(Host& host) {
        loop.runUntil([&] { return !host.account()->state().as<SignInState::Checking>(); });
    }

    LoopbackServer server;
};

TEST_F(AccountTest, WithoutAnAddressOrATokenNobodyIsSignedIn) {
    Host& host = startHost();
    EXPECT_EQ(host.account()->state(), SignInState::signedOut());
    configure(host);
    settle(host);
    EXPECT_EQ(host.account()->state(), SignInState::signedOut());
    // Without a token the request fails with AccountError before anything is sent, as the server's
    // empty list confirms below.
    EXPECT_THROW(rt::runToCompletionForTesting(loop, host.account()->request("p", "GET", "/x", std::nullopt, "a/b", 5)),
                 AccountError);
    EXPECT_TRUE(server.received().empty());
}

TEST_F(AccountTest, AKeptTokenSignsInAndGoesWithEveryRequest) {
    // One answer for each request to come: the user at sign-in, the new token, then the plain
    // request.
    server.answer({200, R"({"id":42,"login":"ada","name":"Ada","html_url":"https://forgely.example/ada"})"});
    server.answer({201, R"({"id":"tok1","token":"secret-for-plugin","expires_at":"2026-01-01T01:00:00Z","permissions":["repo"]})"});
    server.answer({404, R"({"error":"Not Found"})"});
    Host& host = startHost();
    configure(host);
    keychain::Keychain(folders().data).save(HostAccount::keychainService, api(), std::string("user-token"));
    // The token was saved after the addresses were set, so the sign-in is started explicitly. The
    // refused-token test saves it first and needs only configure.
    host.account()->signIn();
    settle(host);
    std::optional<Account> account = host.account()->account();
    ASSERT_TRUE(account) << (host.account()->state().as<SignInState::Failed>()
                                 ? host.account()->state().as<SignInState::Failed>()->reason
                                 : "not signed in");
    // The service sends the id as the number 42, and the account holds it as text.
    EXPECT_EQ(account->id, "42");
    EXPECT_EQ(account->login, "ada");
    EXPECT_EQ(account->displayName(), "Ada");
    EXPECT_EQ(account->origins.api, URL(api()));
    EXPECT_EQ(account->origins.git, URL("https://forgely.example"));

    AccountToken token = rt::runToCompletionForTesting(
        loop, host.account()->token("projects", TokenRequest{{"repo"}, std::nullopt, 600, "deploy"}));
    EXPECT_EQ(token.id, "tok1");
    EXPECT_EQ(token.secret, "secret-for-plugin");
    EXPECT_TRUE(token.expiresAt);
    HTTPAnswer answer =
        rt::runToCompletionForTesting(loop, host.account()->request("projects", "GET", "/repos/ada/app", std::nullopt,
                                                                    "application/json", 5));
    // An error status from the service comes back as an ordinary answer and is not thrown, so the
    // caller can read it.
    EXPECT_EQ(answer.response.statusCode, 404);

    std::vector<LoopbackServer::Received> received = server.received();
    // Exactly three, so no call was repeated. It is an ASSERT because the lines below index into
    // the list.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].target, "/user");
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(received[1].target, "/tokens");
    EXPECT_NE(received[1].body.find("\"permissions\":[\"repo\"]"), std::string::npos) << received[1].body;
    EXPECT_EQ(received[2].target, "/repos/ada/app");
    for (const auto& request : received) EXPECT_TRUE(request.hasHeader("Authorization: Bearer user-token"));
    // The token never reaches the log.
    EXPECT_EQ(base::readTextFile(folders().log).find("user-token"), std::string::npos);

    host.account()->signOut();
    EXPECT_EQ(host.account()->state(), SignInState::signedOut());
    // The state changes at once, but the keychain entry may go a little later, so the loop runs
    // until it is gone.
    loop.runUntil([&] { return !keychain::Keychain(folders().data).read(HostAccount::keychainService, api()); });
    EXPECT_FALSE(keychain::Keychain(folders().data).read(HostAccount::keychainService, api()));
}

TEST_F(AccountTest, ARefusedTokenIsAFailedSignIn) {
    server.answer({401, R"({"error":"Bad credentials"})"});
    Host& host = startHost();
    keychain::Keychain(folders().data).save(HostAccount::keychainService, api(), std::string("stale"));
    configure(host);
    settle(host);
    ASSERT_TRUE(host.account()->state().as<SignInState::Failed>());
    // The reason is put together from the status and the "error" field of the answer's body.
    EXPECT_EQ(host.account()->state().as<SignInState::Failed>()->reason, "Forgely refused (401): Bad credentials");
}

}  // namespace
}  // namespace vexo::host
