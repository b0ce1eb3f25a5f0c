// The hosting model on a fake host: restoring its maps entry by entry, and deploys and liveness
// against the fake Forgely on loopback.

#include "Hosting/Hosting.h"
#include "HostingSupport.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeAccount.h"
#include "Testing/FakeForgely.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/LoopbackSocket.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::workbench {
namespace {

using vexo::testing::FakeAccount;
using vexo::testing::FakeForgely;
using vexo::testing::FakeHost;
using vexo::testing::GitSandbox;
using vexo::testing::ScratchFolder;

// Drives a Hosting model on a fake host, whose storage, log and account the tests fill and read
// back, while git runs for real and HTTP goes to the loopback server. The fixture owns what the
// tests share, and its task loop carries the model's work. A test seeds storage or sets the hosted
// map, runs a deploy or refresh to its end, and then compares the model's maps with the server's
// requests. Storage has to be seeded before the model is made, because that is when it is read;
// hostingBytes gives literals the form storage holds.
Data hostingBytes(std::string_view text) { return Data(text.begin(), text.end()); }

// Members are destroyed in reverse order, so the loop outlasts the scope, account and host, and
// the scratch folder outlasts the sandbox and server that work inside it.
struct HostingModel : ::testing::Test {
    testing::TaskLoop tasks;
    ScratchFolder scratch;
    GitSandbox sandbox{scratch.path()};
    FakeForgely forgely{scratch.path() / "forgely"};
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
    std::shared_ptr<PluginScope> scope;

    HostingModel() { host->accountService = account; }
    ~HostingModel() override {
        // A test may end before it made a scope. After the disposal the loop runs until idle, so
        // that work being wound up finishes while the members it may use still exist.
        if (scope) scope->dispose();
        tasks.fixture.loop.runUntilIdle();
    }
    std::shared_ptr<Hosting> make() {
        // The scope is kept in the fixture for the destructor to dispose. Tests that pass their
        // own Git set this member themselves for the same reason.
        scope = host->makeScope("projects");
        return Hosting::make(scope);
    }
    void signIn() {
        // All three addresses are the fake's origin, so requests built from the account stay on
        // loopback.
        Account ada{"42", "ada", std::string("Ada"), std::nullopt, std::nullopt,
                    {URL(forgely.origin()), URL(forgely.origin()), URL(forgely.origin())}};
        account->setState(SignInState::signedIn(ada));
    }
    // A hosted, committed project and its record.
    std::pair<std::string, HostedProject> project() {
        // The committed ".github/applications/site.yaml" has the same name as the record's app,
        // "site". The record is only returned: each test puts it, changed or not, into the hosted
        // map itself.
        std::filesystem::path folder =
            sandbox.committed("site", {{"index.html", "<h1>x</h1>\n"}, {".github/applications/site.yaml", "id: x\n"}});
        HostedProject record{"r1", "ada", "site", URL(forgely.origin() + "/ada/site"),
                             URL(forgely.origin() + "/git/ada/site.git"), "site", std::nullopt, std::nullopt};
        return {folder.string(), record};
    }
    void runLoop() {
        // The condition is never true, so the loop runs for the full 300 ms. This gives work that
        // outlasts the awaited task time to happen, or to show that it doesn't.
        tasks.fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    void deployNow(const std::shared_ptr<Hosting>& hosting, const std::string& path) {
        tasks.finish([](std::shared_ptr<Hosting> h, std::string p) -> rt::Task<int> {
            rt::Task<void> deploying = h->deploy(p);
            co_await std::move(deploying);
            co_return 0;
        }(hosting, path));
        runLoop();
    }
    // Unlike deployNow this doesn't run the loop on: the answer has to be in the live map by the
    // time refresh ends.
    void refreshNow(const std::shared_ptr<Hosting>& hosting, const std::string& path) {
        tasks.finish([](std::shared_ptr<Hosting> h, std::string p) -> rt::Task<int> {
            rt::Task<void> checking = h->refresh(p);
            co_await std::move(checking);
            co_return 0;
        }(hosting, path));
    }
};

TEST_F(HostingModel, RestoresEveryReadableEntryAndStopsRunningSteps) {
    // Storage is keyed by the scope's name and then the key, so "projects" has to match the name
    // given to makeScope. "/b" has nothing but an id and can't be read.
    host->storage[{"projects", "hosted"}] = hostingBytes(
        R"({"/a":{"id":"1","owner":"o","name":"a","web":"https://w/o/a","clone":"https://g/o/a.git","app":"a"},)"
        R"("/b":{"id":"2"}})");
    std::string setups =
        R"({"/s":{"request":{"name":"s","parent":"~","host":false,"visibility":"private"},"steps":[)"
        R"({"id":"folder","title":"Make the folder","state":{"done":{}}},)"
        R"({"id":"commit","title":"Commit the starter files","state":{"running":{}}},)"
        R"({"id":"push","title":"Push","state":{"waiting":{}}}]}})";
    host->storage[{"projects", "setups"}] = hostingBytes(setups);
    auto hosting = make();

    ASSERT_EQ(hosting->hosted.peek().size(), 1u);
    EXPECT_EQ(hosting->hosted.peek().at("/a").name, "a");
    EXPECT_TRUE(host->storage.contains({"projects", "hosted.unreadable"})) << "the unreadable entry is kept aside";
    const auto& steps = hosting->setups.peek().at("/s").steps;
    EXPECT_EQ(steps[0].state, SetupStep::State(SetupStep::Done{}));
    // No step can still be running in a model just made, so the stored "running" comes back as
    // failed with this reason. Done and waiting steps are left as they were.
    EXPECT_EQ(steps[1].state, SetupStep::State(SetupStep::Failed{"VEXO quit before this finished."}));
    EXPECT_EQ(steps[2].state, SetupStep::State(SetupStep::Waiting{}));
    EXPECT_EQ(host->storage.at({"projects", "setups"}), hostingBytes(setups)) << "not written back yet";
    // Every set-up could be read, so nothing is set aside for this key.
    EXPECT_FALSE(host->storage.contains({"projects", "setups.unreadable"}));

    // The revision is compared with its value before the sign-in, so only the one step counts and
    // not where the numbering starts.
    std::int64_t before = hosting->accountRevision.peek();
    signIn();
    EXPECT_EQ(hosting->accountRevision.peek(), before + 1);
}

TEST_F(HostingModel, ADeployUploadsTheCommittedTreeRecordsItAndRevokesItsToken) {
    signIn();
    // The fake account hands out "secret-1" first, as the upload's authorization below shows, and
    // the server has to know it before the deploy.
    forgely.acceptToken("secret-1");
    auto hosting = make();
    auto [path, record] = project();
    hosting->hosted.set({{path, record}});

    tasks.finish([](std::shared_ptr<Hosting> h, std::string p) -> rt::Task<int> {
        rt::Task<void> deploying = h->deploy(p);
        co_await std::move(deploying);
        co_return 0;
    }(hosting, path));
    runLoop();

    const HostedProject& now = hosting->hosted.peek().at(path);
    ASSERT_TRUE(now.lastDeploy);
    // The record keeps the first 7 digits of the commit, while the upload's query below carries
    // all 40.
    EXPECT_EQ(now.lastDeploy->commit, sandbox.git(path, {"rev-parse", "HEAD"}).substr(0, 7));
    // The record started without a production address, so this one was filled in by the deploy.
    EXPECT_EQ(now.production, URL(forgely.origin() + "/sites/site/"));
    EXPECT_TRUE(hosting->activity.peek().empty());
    EXPECT_EQ(hosting->live.peek().at(path), true);
    ASSERT_EQ(account->tokenRequests.size(), 1u);
    // The token is asked for this one project, "r1", with just the two permissions listed.
    const TokenRequest& asked = account->tokenRequests[0].second;
    EXPECT_EQ(asked.permissions, (std::vector<std::string>{"code:write", "deployment:write"}));
    EXPECT_EQ(asked.projects, std::vector<std::string>{"r1"});
    EXPECT_EQ(asked.lifetime, 3600);
    EXPECT_EQ(asked.label, "ada/site");
    EXPECT_EQ(account->revoked.size(), 1u);
    ASSERT_EQ(forgely.uploads().size(), 1u);
    auto sent = forgely.requests();
    // The fake account gives out tokens without asking the server, so the first POST there is the
    // upload itself.
    auto upload = std::ranges::find_if(sent, [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(upload, sent.end());
    EXPECT_EQ(upload->path, "/repos/ada/site/applications/site/deployments");
    EXPECT_EQ(upload->query, "target=production&commit=" + sandbox.git(path, {"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_EQ(upload->headers.at("authorization"), "Bearer secret-1");
    EXPECT_TRUE(host->storage.contains({"projects", "hosted"}));
}

TEST_F(HostingModel, ARefusedDeployIsLoggedAndShownAndChangesNoRecord) {
    signIn();
    forgely.acceptToken("secret-1");
    auto hosting = make();
    auto [path, record] = project();
    hosting->hosted.set({{path, record}});
    // Arms one reply for the next POST whose path starts with "/repos/", which is the upload.
    forgely.failNext("POST", "/repos/", {403, R"({"error":"Forbidden"})"});

    tasks.finish([](std::shared_ptr<Hosting> h, std::string p) -> rt::Task<int> {
        rt::Task<void> deploying = h->deploy(p);
        co_await std::move(deploying);
        co_return 0;
    }(hosting, path));
    runLoop();

    EXPECT_EQ(hosting->activity.peek().at(path),
              (HostingActivity{HostingActivity::Kind::failed, "The server refused (403): Forbidden"}));
    // The whole record is compared, so neither a deploy nor a production address may have been
    // added. The token is given back after a refusal just as after a success.
    EXPECT_EQ(hosting->hosted.peek().at(path), record);
    EXPECT_EQ(account->revoked.size(), 1u);
    EXPECT_TRUE(std::ranges::any_of(host->logLines, [](const auto& line) { return line.event == "deploy"; }));
}

TEST_F(HostingModel, AProjectForgottenDuringItsUploadStaysForgotten) {
    signIn();
    forgely.acceptToken("secret-1");
    // The pause in each git run leaves time to forget the project while its deploy is under way.
    std::string slowGit = testing::loggingGit(scratch.path() / "git-slow", "sleep 1");
    scope = host->makeScope("projects");
    auto hosting = Hosting::make(scope, Git(slowGit));
    auto [path, record] = project();
    hosting->hosted.set({{path, record}});

    bool done = false;
    // The deploy is spawned and not finished here, so the test can act in the middle of it. The
    // callback sets done whether the deploy succeeds or throws.
    rt::spawn(tasks.fixture.loop, hosting->deploy(path), {}, [&](std::exception_ptr) { done = true; });
    // The log of arguments appears once git has been started, which shows that the deploy got past
    // reading the record before it is forgotten.
    ASSERT_TRUE(tasks.fixture.loop.runUntil([&] { return std::filesystem::exists(slowGit + ".args"); },
                                            std::chrono::seconds(20)));
    hosting->forget(path);
    ASSERT_TRUE(tasks.fixture.loop.runUntil([&] { return done; }, std::chrono::seconds(30)));

    // The upload still goes through, but its result must not bring the record back, neither in the
    // model nor in storage, where the map is now empty.
    EXPECT_EQ(forgely.uploads().size(), 1u);
    EXPECT_FALSE(hosting->hosted.peek().contains(path));
    EXPECT_EQ(host->storage.at({"projects", "hosted"}), hostingBytes("{}"));
}

TEST_F(HostingModel, LivenessFollowsTheStatusOfTheProductionSite) {
    auto hosting = make();
    auto [path, record] = project();
    record.production = URL(forgely.origin() + "/sites/site/");
    hosting->hosted.set({{path, record}});
    // A 304 counts as live like a 204, while 404 and 500 don't. The same model is used throughout,
    // so each answer has to replace the one before.
    for (auto [status, expected] : {std::pair{204, true}, {304, true}, {404, false}, {500, false}}) {
        forgely.siteStatus(status);
        tasks.finish([](std::shared_ptr<Hosting> h, std::string p) -> rt::Task<int> {
            rt::Task<void> checking = h->refresh(p);
            co_await std::move(checking);
            co_return 0;
        }(hosting, path));
        EXPECT_EQ(hosting->live.peek().at(path), expected) << status;
    }
    // Forgetting a project drops its liveness along with its record.
    hosting->forget(path);
    EXPECT_TRUE(hosting->hosted.peek().empty());
    EXPECT_FALSE(hosting->live.peek().contains(path));
}

TEST_F(HostingModel, TheDeployReplyDecidesWhatIsRecorded) {
    signIn();
    // Each of the four cases deploys once and gets a token of its own, so the server has to accept
    // four.
    for (int n = 1; n <= 4; ++n) forgely.acceptToken("secret-" + std::to_string(n));
    auto hosting = make();
    auto [path, record] = project();
    // The earlier address and deploy differ from anything the server gives, so it shows whether a
    // case kept or replaced them.
    URL earlier(forgely.origin() + "/sites/earlier/");
    HostedProject::Deploy before{"d0", URL(forgely.origin() + "/sites/d0/"), std::string("0000000"),
                                 std::chrono::system_clock::time_point(std::chrono::seconds(1700000000))};
    // This reply names a deployment address but no production one. It is sent with 201 and with
    // 300, so the status alone decides between success and failure.
    std::string reply = R"({"id":"d9","urls":{"deployment":")" + forgely.origin() + R"(/sites/d9/"}})";
    struct Case {
        const char* name;
        std::function<void()> script;
        std::optional<std::string> failure;  // the start of the activity's text; none: a success
    };
    for (const Case& c : {
             Case{"201 with a reply", [&] { forgely.failNext("POST", "/repos/", {201, reply}); }, std::nullopt},
             Case{"300 with the same reply", [&] { forgely.failNext("POST", "/repos/", {300, reply}); },
                  std::string("The server refused (300): ")},
             Case{"no deployment address", [&] { forgely.omitDeploymentURL(true); },
                  std::string("The deploy reply had no deployment URL.")},
             Case{"no production address", [&] { forgely.omitProductionURL(true); }, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        HostedProject start = record;
        start.production = earlier;
        start.lastDeploy = before;
        // Each case starts from the same record, since a success before it has replaced the last
        // deploy.
        hosting->hosted.set({{path, start}});
        c.script();
        deployNow(hosting, path);
        // An armed reply is used up by its deploy, but the omit switches stay on until turned off
        // and would spoil the next case.
        forgely.omitDeploymentURL(false);
        forgely.omitProductionURL(false);

        const HostedProject& now = hosting->hosted.peek().at(path);
        EXPECT_EQ(now.production, earlier) << "no reply here names a production address";
        if (c.failure) {
            ASSERT_TRUE(hosting->activity.peek().contains(path));
            EXPECT_EQ(hosting->activity.peek().at(path).kind, HostingActivity::Kind::failed);
            EXPECT_TRUE(hosting->activity.peek().at(path).text.starts_with(*c.failure))
                << hosting->activity.peek().at(path).text;
            EXPECT_EQ(now.lastDeploy, before);
        } else {
            EXPECT_FALSE(hosting->activity.peek().contains(path));
            ASSERT_TRUE(now.lastDeploy);
            // The new id is "d9" in the first case and the server's own choice in the last, so the
            // check is only that "d0" was replaced.
            EXPECT_NE(now.lastDeploy->id, "d0");
            EXPECT_EQ(now.lastDeploy->commit, sandbox.git(path, {"rev-parse", "HEAD"}).substr(0, 7));
        }
    }
    EXPECT_EQ(account->revoked.size(), 4u) << "every deploy gives its token back";
}

TEST_F(HostingModel, TheArchiveGoesThroughAPrivateFileThatIsRemovedAfterwards) {
    signIn();
    forgely.acceptToken("secret-1");
    std::filesystem::path temporary = scratch.path() / "tmp";
    std::filesystem::create_directory(temporary);
    // Temporary files go to an empty folder of the test's own, so a file left behind would be seen
    // there. The variable is set before the model is made and holds until the test ends.
    vexo::testing::ScopedEnvironment tmpdir("TMPDIR", temporary.string());
    // The last git run is the archive: its standard output is the upload's file.
    std::string shim = testing::loggingGit(scratch.path() / "git-mode",
                                           "m=$(stat -L -c '%a %F' /proc/$$/fd/1); echo \"$m\" > '" +
                                               (scratch.path() / "git-mode.stdout").string() + "'");
    scope = host->makeScope("projects");
    auto hosting = Hosting::make(scope, Git(shim));
    auto [path, record] = project();
    hosting->hosted.set({{path, record}});
    deployNow(hosting, path);

    ASSERT_TRUE(hosting->hosted.peek().at(path).lastDeploy);
    std::ifstream mode(scratch.path() / "git-mode.stdout");
    std::string line;
    std::getline(mode, line);
    // The shim looks at the shell's standard output through /proc, and stat -L follows that link
    // to the file itself. Mode 600 lets only the owner read or write it, and it is still empty
    // because git starts after the look.
    EXPECT_EQ(line, "600 regular empty file");
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    ASSERT_EQ(forgely.uploads().size(), 1u);
    EXPECT_TRUE(forgely.uploads()[0].starts_with("\x1f\x8b")) << "the fake also checks it is a readable gzip tar";
}

TEST_F(HostingModel, RefreshAllChecksOnlyHostedProjectsWhoseLivenessIsUnknown) {
    auto hosting = make();
    auto [path, record] = project();
    HostedProject other = record;
    other.name = "other";
    record.production = URL(forgely.origin() + "/sites/a/");
    other.production = URL(forgely.origin() + "/sites/b/");
    // "/a" has no known liveness and "/b" is known to be down, which still counts as known. The
    // third path passed below has no record at all.
    hosting->hosted.set({{"/a", record}, {"/b", other}});
    hosting->live.set({{"/b", false}});

    hosting->refreshAll({"/a", "/b", "/not-hosted"});
    ASSERT_TRUE(tasks.fixture.loop.runUntil([&] { return hosting->live.peek().contains("/a"); },
                                            std::chrono::seconds(20)));
    // The wait above ends with the answer for "/a"; the extra time lets a wrong check of "/b"
    // arrive before the requests are counted.
    runLoop();
    EXPECT_EQ(hosting->live.peek(), (std::map<std::string, bool>{{"/a", true}, {"/b", false}}));
    std::vector<std::string> checked;
    for (const auto& request : forgely.requests())
        if (request.method == "HEAD") checked.push_back(request.path);
    EXPECT_EQ(checked, std::vector<std::string>{"/sites/a/"});
}

TEST_F(HostingModel, AStalledOrUnreachableSiteIsNotLive) {
    auto hosting = make();
    // Keeps the wait for the stalled site short.
    hosting->liveTimeout = 1;
    auto [path, record] = project();
    record.production = URL(forgely.origin() + "/sites/site/");
    hosting->hosted.set({{path, record}});
    // The status would count as live, so a false answer can only come from the stall.
    forgely.siteStatus(200, true);
    refreshNow(hosting, path);
    EXPECT_EQ(hosting->live.peek().at(path), false);

    int closedPort;
    {
        // A listener is opened just to learn a port and then closed, so that nothing answers there
        // when the address is tried.
        vexo::testing::LoopbackListener gone = vexo::testing::listenOnLoopback(1, "no listener");
        closedPort = gone.port;
        ::close(gone.fd);
    }
    for (std::string address : {"http://127.0.0.1:" + std::to_string(closedPort) + "/", std::string("ftp://127.0.0.1/")}) {
        SCOPED_TRACE(address);
        // Starts from true, so the false below has to come from this refresh and not from the case
        // before.
        hosting->live.set({{path, true}});
        record.production = URL(address);
        hosting->hosted.set({{path, record}});
        refreshNow(hosting, path);
        EXPECT_EQ(hosting->live.peek().at(path), false);
    }
}

}  // namespace
}  // namespace vexo::workbench
