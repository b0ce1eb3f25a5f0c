// Git and the deployments upload against the fake Forgely on loopback: a made repository takes a
// push with an issued token and refuses a wrong one without the token reaching the message, and an
// upload of the committed tree is accepted.

#include "HostingSupport.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Kit/Git.h"
#include "Kit/HTTP.h"
#include "Testing/FakeForgely.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/HostileRepository.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using vexo::testing::FakeForgely;
using vexo::testing::GitSandbox;
using vexo::testing::HostileRepository;
using vexo::testing::ScratchFolder;

// Pushes with git and uploads over HTTP to a fake host, then checks the replies against what the
// host recorded. The fixture makes the host accept this sign-in token, which send() passes along
// to make repositories, issue tokens and upload archives. The push tests first make a repository
// to learn its clone address, then ask for a token, and give git the two together. What arrived is
// judged by comparing commit hashes or bytes, and where a token went by looking through the
// recorded requests.
constexpr const char* signInToken = "fgt_signin_s3cret";

// The scratch folder must be declared before the sandbox and the fake host: members are built in
// declaration order, and both take their paths from it.
struct ForgelyGit : ::testing::Test {
    testing::TaskLoop tasks;
    ScratchFolder scratch;
    GitSandbox sandbox{scratch.path()};
    FakeForgely forgely{scratch.path() / "forgely"};

    ForgelyGit() { forgely.acceptToken(signInToken); }

    // Waits for the answer before returning, so requests reach the host one at a time. A refusal
    // such as 422 comes back as an ordinary answer whose status the test checks.
    HTTPAnswer send(std::string method, const std::string& path, std::string token, std::optional<Data> body,
                    std::string type) {
        HTTPRequest request;
        request.method = std::move(method);
        request.url = URL(forgely.origin() + path);
        request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", std::move(type)}};
        request.body = std::move(body);
        return tasks.finish(sendHTTP(std::move(request)));
    }
    base::Json json(const HTTPAnswer& answer) {
        return base::parseJson(std::string(answer.body.begin(), answer.body.end()));
    }
};

TEST_F(ForgelyGit, AMadeRepositoryTakesAPushWithAnIssuedTokenOnly) {
    std::string made = R"({"description":"Made with Claude Code","visibility":"private"})";
    HTTPAnswer answer = send("PUT", "/repos/ada/Demo.Site", signInToken, Data(made.begin(), made.end()),
                             "application/json");
    ASSERT_EQ(answer.response.statusCode, 201);
    std::string clone = *json(answer).stringAt("cloneUrl");
    EXPECT_EQ(clone, forgely.origin() + "/git/ada/Demo.Site.git");
    // Making the same repository again is refused, so the first request did create it.
    EXPECT_EQ(send("PUT", "/repos/ada/Demo.Site", signInToken, Data(made.begin(), made.end()), "application/json")
                  .response.statusCode,
              422);

    // Git gets this issued token for its push, not the sign-in token used for the HTTP requests.
    HTTPAnswer issued = send("POST", "/tokens", signInToken, std::nullopt, "application/json");
    std::string token = *json(issued).stringAt("token");

    std::filesystem::path folder = sandbox.committed("Demo.Site", {{"README.md", "# Demo.Site\n"}});
    Git git;
    tasks.finish(git.run({"remote", "add", "origin", clone}, folder.string()));
    // Caught by hand instead of with EXPECT_THROW because the message itself is examined. The
    // failure line is reached only if the push went through.
    try {
        tasks.finish(git.run({"push", "-u", "origin", "main"}, folder.string(), Git::Access{"fgt_wrong_s3cret", clone}));
        ADD_FAILURE() << "a wrong token pushed";
    } catch (const GitError& error) {
        EXPECT_TRUE(error.message().starts_with("git push: ")) << error.message();
        EXPECT_EQ(error.message().find("fgt_wrong_s3cret"), std::string::npos);
    }
    // The same push as before with only the token changed, so the earlier refusal was due to the
    // token.
    tasks.finish(git.run({"push", "-u", "origin", "main"}, folder.string(), Git::Access{token, clone}));
    // Equal hashes mean the host's main branch ends at the very commit made locally.
    EXPECT_EQ(sandbox.git(forgely.repository("ada", "Demo.Site"), {"rev-parse", "main"}),
              sandbox.git(folder, {"rev-parse", "HEAD"}));
    for (const auto& request : forgely.requests())
        EXPECT_EQ(request.path.find(token), std::string::npos) << "the token stays out of every address";
}

TEST_F(ForgelyGit, AnUploadOfTheCommittedTreeIsAcceptedAndScriptedFailuresAnswer) {
    std::filesystem::path folder = sandbox.committed("site", {{"index.html", "<h1>x</h1>\n"}});
    Data archive = testing::archiveOf(tasks, Git(), folder.string(), scratch.path() / "site.tar.gz");
    // The host records the part after the question mark separately, which is why the query is
    // compared without the path below.
    std::string path = "/repos/ada/site/applications/site/deployments?target=production&commit=abc";
    HTTPAnswer answer = send("POST", path, signInToken, archive, "application/gzip");
    ASSERT_EQ(answer.response.statusCode, 201);
    base::Json reply = json(answer);
    EXPECT_TRUE(reply.stringAt("id"));
    EXPECT_EQ(*reply.find("urls")->stringAt("production"), forgely.origin() + "/sites/site/");
    // Stops the test here if nothing was recorded, since the next line reads the first upload.
    ASSERT_EQ(forgely.uploads().size(), 1u);
    EXPECT_EQ(forgely.uploads()[0], std::string(archive.begin(), archive.end()));
    EXPECT_EQ(forgely.requests().back().query, "target=production&commit=abc");

    // Address, token and type are those of the accepted upload, so the 400 can only come from the
    // body.
    std::string garbage = "not a tarball";
    EXPECT_EQ(send("POST", path, signInToken, Data(garbage.begin(), garbage.end()), "application/gzip")
                  .response.statusCode,
              400);
    // The scripted path is just the beginning of the upload's path and still applies to it. It is
    // used up by one request: the next answers 401 for its unknown token, not 403 again.
    forgely.failNext("POST", "/repos/ada/site/applications", {403, R"({"error":"Forbidden"})"});
    EXPECT_EQ(send("POST", path, signInToken, archive, "application/gzip").response.statusCode, 403);
    EXPECT_EQ(send("POST", path, "fgt_unknown", archive, "application/gzip").response.statusCode, 401);
}

// Two pushes from a repository set up to run its own programs: first to the host the token was
// issued for, then through a rewrite rule that leads to another one.
TEST_F(ForgelyGit, AHostileRepositoryPushesWithoutItsProgramsAndTheTokenGoesToItsAddressAlone) {
    std::string made = R"({"description":"Made with Claude Code","visibility":"private"})";
    HTTPAnswer answer = send("PUT", "/repos/ada/trap", signInToken, Data(made.begin(), made.end()), "application/json");
    ASSERT_EQ(answer.response.statusCode, 201);
    std::string clone = *json(answer).stringAt("cloneUrl");
    std::string token = *json(send("POST", "/tokens", signInToken, std::nullopt, "application/json")).stringAt("token");
    HostileRepository trap(sandbox, "trap");
    Git git;
    // The trap's configuration names the remote's programs already, so its address is set the same way.
    tasks.finish(git.run({"config", "remote.origin.url", clone}, trap.path().string()));
    tasks.finish(git.run({"push", "-u", "origin", "main"}, trap.path().string(), Git::Access{token, clone}));
    EXPECT_EQ(sandbox.git(forgely.repository("ada", "trap"), {"rev-parse", "main"}),
              sandbox.git(trap.path(), {"rev-parse", "HEAD"}));
    // No marks means that none of the trap's programs ran during the push.
    EXPECT_FALSE(trap.marked()) << trap.marks();

    // A rewrite rule of the repository sends the next push to another server: it goes there
    // without the token.
    FakeForgely other{scratch.path() / "other"};
    // Git replaces the matching start of the address when it pushes: the first host's
    // "/git/ada/trap.git" becomes the same path on the other host. The configured remote address
    // stays unchanged.
    sandbox.git(trap.path(), {"config", "url." + other.origin() + "/git/.pushInsteadOf", forgely.origin() + "/git/"});
    // A second commit by plumbing, which passes no file through the trap's filters.
    std::string second = sandbox.git(trap.path(), {"commit-tree", "--no-gpg-sign", "-p", "HEAD", "-m", "second", "HEAD^{tree}"});
    // Moves main to the new commit, which reuses the tree of HEAD and only serves to give the next
    // push something to send. The hash is cut at the newline that ends git's output.
    sandbox.git(trap.path(), {"update-ref", "refs/heads/main", second.substr(0, second.find('\n'))});
    // Forgets earlier marks, so the last check speaks of the second push alone.
    trap.clear();
    // The access still names the first host's address, while git now contacts the other one.
    EXPECT_THROW(tasks.finish(git.run({"push", "origin", "main"}, trap.path().string(), Git::Access{token, clone})),
                 GitError);
    // Must hold before the loop, which would pass without checking anything if the other host had
    // seen no request.
    ASSERT_FALSE(other.requests().empty()) << "the rule took effect";
    for (const auto& request : other.requests()) EXPECT_FALSE(request.headers.contains("authorization")) << request.path;
    EXPECT_FALSE(trap.marked()) << trap.marks();
}

}  // namespace
}  // namespace vexo::workbench
