// The new-project pipeline on a fake host: names, making the folder and its set-up, a local run,
// a hosted run against the fake Forgely with a failed push and its retry, a signed-out run, and a
// set-up cut short by a restart.

#include "Hosting/Hosting.h"
#include "Hosting/HostingError.h"
#include "HostingSupport.h"

#include "Kit/HTTP.h"
#include "Kit/Notify.h"
#include "Kit/PluginScope.h"
#include "Testing/FakeAccount.h"
#include "Testing/FakeForgely.h"
#include "Testing/FakeProjects.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vexo::workbench {
namespace {

using vexo::testing::FakeAccount;
using vexo::testing::FakeForgely;
using vexo::testing::FakeHost;
using vexo::testing::FakeProjects;
using vexo::testing::GitSandbox;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;

// Runs the new-project pipeline end to end with real git and fake host, account and hosting
// services. Tests set up the account, stored state or git settings first, then call start(), which
// creates Hosting, and make() or retry(), which begin a run on the task loop. settle() drives that
// loop until the set-up has disappeared, meaning success, or holds a failure. The tests then read
// the steps, the stored JSON, the inbox, the log and the git commands recorded by a wrapper.
// References taken from setups.peek() are read before the next run changes the map.
std::string pipelineText(const Data& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A file that cannot be opened reads as empty text, so a git log that was never written gives no
// commands rather than an error.
std::string pipelineFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Null means no such notice, which is how the tests check that one has been taken back.
const Inbox::Item* inboxItem(const std::string& id) {
    for (const Inbox::Item& item : Inbox::shared()->items())
        if (item.id == id) return &item;
    return nullptr;
}

struct Pipeline : ::testing::Test {
    testing::TaskLoop tasks;
    // Declared ahead of the sandbox, the fake service and the git wrapper because their
    // initializers use its path; members are built in this order and destroyed in reverse.
    ScratchFolder scratch;
    GitSandbox sandbox{scratch.path()};
    FakeForgely forgely{scratch.path() / "forgely"};
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
    std::shared_ptr<FakeProjects> projects = std::make_shared<FakeProjects>();
    std::string shim = testing::loggingGit(scratch.path() / "git-log");
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<Hosting> hosting;
    std::vector<std::string> changed;

    // Hosting is not created here, so a test can still sign in or seed storage before start().
    Pipeline() {
        host->accountService = account;
        host->projectsService = projects;
        std::filesystem::create_directories(sandbox.root() / "home" / "code");
    }
    ~Pipeline() override {
        // The scope goes first and the loop then drains while the members are still alive, so work
        // left by the run does not meet destroyed fakes.
        if (scope) scope->dispose();
        tasks.fixture.loop.runUntilIdle();
    }
    void start() {
        // This name is also the first half of the storage key {"projects", "setups"} that the
        // tests read and, for the restart, write.
        scope = host->makeScope("projects");
        hosting = Hosting::make(scope, Git(shim));
        hosting->gitChanged = [this](const std::string& path) { changed.push_back(path); };
    }
    void signIn() {
        Account ada{"42", "ada", std::string("Ada"), std::nullopt, std::nullopt,
                    {URL(forgely.origin()), URL(forgely.origin()), URL(forgely.origin())}};
        // The loop is not run here; tests call this before start(), so Hosting finds the account
        // already signed in.
        account->setState(SignInState::signedIn(ada));
    }
    std::filesystem::path home() const { return sandbox.root() / "home"; }
    // Runs the loop until the set-up of `path` is gone or has failed.
    void settle(const std::string& path) {
        // Being stopped is not enough: a set-up that is still listed, not running and without a
        // failure keeps the wait going. A failed assertion leaves this helper but not the calling
        // test.
        ASSERT_TRUE(tasks.fixture.loop.runUntil(
            [&] {
                auto found = hosting->setups.peek().find(path);
                return found == hosting->setups.peek().end() ||
                       (!found->second.running() && found->second.failure().has_value());
            },
            std::chrono::seconds(60)));
        // The condition is never true, so this simply runs the loop for another 200 ms and lets
        // what follows the run's end arrive before the test checks it.
        tasks.fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    std::vector<std::string> gitCommands() const {
        std::vector<std::string> commands;
        std::istringstream lines(pipelineFile(shim + ".args"));
        for (std::string line; std::getline(lines, line);) {
            // "-c core.hooksPath=/dev/null -C <folder> <command>..."
            std::size_t at = line.find(' ', line.find(" -C ") + 4);
            // Keeps what follows the folder: "-c core.hooksPath=/dev/null -C /tmp/p init -q -b
            // main" becomes "init -q -b main". The folder is taken to end at the next space, so
            // the scratch path must not contain one.
            commands.push_back(line.substr(at + 1));
        }
        return commands;
    }
    bool logged(const std::string& event, const std::string& message) const {
        return std::ranges::any_of(host->logLines,
                                   [&](const auto& line) { return line.event == event && line.message == message; });
    }
};

TEST(PipelineNames, ValidNamesAndTheStepLists) {
    // "..." is allowed while "." and ".." are not, since those two mean folders already. The
    // length limit lies between 100 and 101.
    for (auto [name, valid] : std::initializer_list<std::pair<std::string, bool>>{
             {"Demo.Site", true}, {"a-b_c.9", true}, {"...", true}, {std::string(100, 'a'), true},
             {"", false}, {".", false}, {"..", false}, {"a b", false}, {"a/b", false}, {"café", false},
             {std::string(101, 'a'), false}}) {
        EXPECT_EQ(Hosting::valid(name), valid) << name;
    }
    // Turns steps into comparable text and, on the way, checks that a new list starts with its
    // steps waiting.
    auto ids = [](const std::vector<SetupStep>& steps) {
        std::vector<std::string> out;
        for (const SetupStep& step : steps) {
            out.push_back(step.id + ":" + step.title);
            EXPECT_EQ(step.state, SetupStep::State(SetupStep::Waiting{}));
        }
        return out;
    };
    // The local list is the start of the hosted one, so the indexes used in the tests below hold
    // for both: 0 folder, 1 commit, then 2 project, 3 push and 4 deploy for a hosted run.
    EXPECT_EQ(ids(Hosting::steps(false)),
              (std::vector<std::string>{"folder:Make the folder", "commit:Commit the starter files"}));
    EXPECT_EQ(ids(Hosting::steps(true)),
              (std::vector<std::string>{"folder:Make the folder", "commit:Commit the starter files",
                                        "project:Create the repo", "push:Push", "deploy:Deploy to production"}));
}

TEST_F(Pipeline, ALocalProjectIsMadeCommittedListedAndItsSetUpGoes) {
    start();
    // This pattern does not cover ~/code, so make() has to add the new folder itself for the
    // project to be listed.
    projects->patternList = std::vector<std::string>{"~/elsewhere/*"};
    std::string path = hosting->make({"Demo.Site", "~/code", false, "private"});
    EXPECT_EQ(path, (home() / "code" / "Demo.Site").string());

    // Read before the loop runs: make() has already created the folder and stored the set-up by
    // the time it returns, and the commit is left to the run. The reference must not be used after
    // settle(), when the entry is gone.
    const HostingSetup& made = hosting->setups.peek().at(path);
    EXPECT_EQ(made.request.parent, "~/code") << "the request is kept as the sheet gave it";
    ASSERT_EQ(made.steps.size(), 2u);
    EXPECT_EQ(made.steps[0].state, SetupStep::State(SetupStep::Done{}));
    EXPECT_EQ(made.steps[0].detail, "~/code/Demo.Site");
    EXPECT_TRUE(host->storage.contains({"projects", "setups"}));
    EXPECT_EQ(projects->patternList, (std::vector<std::string>{"~/elsewhere/*", "~/code/Demo.Site"}));
    EXPECT_TRUE(logged("newProject.made", path + " host=false"));

    settle(path);
    EXPECT_FALSE(hosting->setups.peek().contains(path));
    EXPECT_TRUE(logged("newProject.done", path));
    EXPECT_EQ(sandbox.git(path, {"log", "--format=%s"}), "New project\n");
    EXPECT_EQ(sandbox.git(path, {"branch", "--show-current"}), "main\n");
    EXPECT_EQ(changed, std::vector<std::string>{path});
    EXPECT_TRUE(account->tokenRequests.empty());
    EXPECT_TRUE(account->requests.empty());
    // The finished set-up is removed from storage too, leaving an empty map, so a restart would
    // not bring it back.
    EXPECT_EQ(pipelineText(host->storage.at({"projects", "setups"})), "{}");

    // The folder still exists though its set-up is gone, so the refusal rests on the disk and not
    // on the list of set-ups.
    try {
        hosting->make({"Demo.Site", "~/code", false, "private"});
        ADD_FAILURE() << "made twice";
    } catch (const HostingError& error) {
        EXPECT_EQ(error.message(), "~/code/Demo.Site already exists.");
    }

    // A folder the patterns already list leaves them as they are.
    projects->patternList = std::vector<std::string>{"~/code/*"};
    std::string second = hosting->make({"Second", "~/code", false, "private"});
    EXPECT_EQ(projects->patternList, std::vector<std::string>{"~/code/*"});
    settle(second);
}

TEST_F(Pipeline, SignedOutTheRepoStepFailsWithANoticeAndTheRestWaits) {
    start();
    std::string path = hosting->make({"Demo.Site", "~/code", true, "private"});
    settle(path);

    const auto& steps = hosting->setups.peek().at(path).steps;
    EXPECT_EQ(steps[1].state, SetupStep::State(SetupStep::Done{}));
    // The run gets as far as the commit, which needs no account, and stops at the first step that
    // does. The finished work stays done and the later steps stay waiting, so a retry has a place
    // to resume.
    EXPECT_EQ(steps[2].state, SetupStep::State(SetupStep::Failed{"Not signed in."}));
    EXPECT_EQ(steps[3].state, SetupStep::State(SetupStep::Waiting{}));
    EXPECT_EQ(steps[4].state, SetupStep::State(SetupStep::Waiting{}));
    EXPECT_TRUE(logged("newProject.failed", "project: Not signed in."));
    const Inbox::Item* notice = inboxItem("projects.setup." + path);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title, "Demo.Site isn't set up yet");
    EXPECT_EQ(notice->body, "Create the repo failed: Not signed in.");
    EXPECT_EQ(notice->kind, Inbox::Item::Kind::needsYou);

    // Dismissing clears three places: the list, the inbox notice and the stored copy.
    hosting->dismissSetup(path);
    EXPECT_FALSE(hosting->setups.peek().contains(path));
    EXPECT_EQ(inboxItem("projects.setup." + path), nullptr);
    EXPECT_EQ(pipelineText(host->storage.at({"projects", "setups"})), "{}");
}

TEST_F(Pipeline, AHostedRunPushesAndDeploysAndARetryAfterAFailedPushReusesTheRepo) {
    signIn();
    // This token serves the test's own PUT below. The tokens Hosting obtains for pushing are
    // different ones, and the fake does not accept them yet.
    forgely.acceptToken("signin");
    start();
    // The repository the service makes for the creation request, answered through the account.
    HTTPRequest put{"PUT", URL(forgely.origin() + "/repos/ada/Demo.Site"),
                    {{"Authorization", "Bearer signin"}, {"Content-Type", "application/json"}},
                    Data{'{', '}'}};
    HTTPAnswer made = sendHTTPBlocking(put);
    ASSERT_EQ(made.response.statusCode, 201);
    // The fake service's real reply becomes the account's prepared answer, so Hosting reads a
    // genuine record of a repository that exists. The PUT above bypassed the account, which is why
    // the count of requests below is 1.
    account->answer("/repos/ada/Demo.Site", 201, pipelineText(made.body));

    std::string path = hosting->make({"Demo.Site", "~/code", true, "public"});
    settle(path);
    ASSERT_EQ(account->requests.size(), 1u);
    EXPECT_EQ(account->requests[0].method, "PUT");
    EXPECT_EQ(account->requests[0].path, "/repos/ada/Demo.Site");
    EXPECT_EQ(pipelineText(*account->requests[0].body), R"({"description":"Made with Claude Code","visibility":"public"})");
    const HostedProject& record = hosting->hosted.peek().at(path);
    // The app name is the repo name in lower case, while the web address keeps Demo.Site.
    EXPECT_EQ(record.app, "demo.site");
    EXPECT_EQ(record.web, URL(forgely.origin() + "/ada/Demo.Site"));
    // The service did not know the first token: the push fails and the token goes back.
    const auto& failed = hosting->setups.peek().at(path).steps;
    ASSERT_TRUE(std::holds_alternative<SetupStep::Failed>(failed[3].state));
    EXPECT_TRUE(std::get<SetupStep::Failed>(failed[3].state).why.starts_with("git push: "));
    EXPECT_EQ(failed[2].detail, "ada/Demo.Site");
    // The token is handed back even though the push it was for failed.
    EXPECT_EQ(account->revoked.size(), 1u);

    // The retry asks for a second token, and accepting this one beforehand lets its push through.
    forgely.acceptToken("secret-2");
    // Holds the number of revoked tokens at the moment the set-up first disappears. Checking after
    // settle() could not tell whether the revocation came before or after that.
    std::optional<std::size_t> revokedWhenGone;
    Off watching = hosting->setups.observe([&](const std::map<std::string, HostingSetup>& now) {
        if (!now.contains(path) && !revokedWhenGone) revokedWhenGone = account->revoked.size();
    });
    hosting->retry(path);
    // No loop has run since retry(), so the notice must have been removed within the call itself.
    EXPECT_EQ(inboxItem("projects.setup." + path), nullptr) << "the notice goes before the run starts";
    settle(path);
    // Ends the observation, whose callback refers to local variables of this test.
    watching();

    EXPECT_FALSE(hosting->setups.peek().contains(path));
    EXPECT_EQ(account->requests.size(), 1u) << "the repository is not asked for again";
    EXPECT_EQ(account->tokenRequests.size(), 2u);
    EXPECT_EQ(revokedWhenGone, 2u) << "the run's token is revoked before the set-up goes";
    std::vector<std::string> commands = gitCommands();
    // The log covers both runs, so a count of 1 means once in total: the retry did not repeat the
    // init, and the remote was pointed at the service a single time.
    EXPECT_EQ(std::ranges::count(commands, "remote set-url origin " + forgely.origin() + "/git/ada/Demo.Site.git"), 1);
    EXPECT_EQ(std::ranges::count(commands, "init -q -b main"), 1) << "the retry does not commit again";
    // The service's main and the local HEAD are the same commit, so the push really arrived.
    EXPECT_EQ(sandbox.git(forgely.repository("ada", "Demo.Site"), {"rev-parse", "main"}),
              sandbox.git(path, {"rev-parse", "HEAD"}));

    const HostedProject& deployed = hosting->hosted.peek().at(path);
    EXPECT_EQ(deployed.production, URL(forgely.origin() + "/sites/demo.site/"));
    ASSERT_TRUE(deployed.lastDeploy);
    // The first run stopped at the push, before deploying, so the single upload belongs to the
    // retry.
    ASSERT_EQ(forgely.uploads().size(), 1u);
    std::filesystem::path upload = scratch.path() / "upload.tar.gz";
    // Written to disk so that tar can list the archive; binary mode keeps its bytes unchanged. The
    // listing must hold the page and leave out the .github folder.
    std::ofstream(upload, std::ios::binary) << forgely.uploads()[0];
    std::string listing = vexo::testing::runProgram({"/usr/bin/tar", "-tzf", upload.string()}, scratch.path()).output;
    EXPECT_NE(listing.find("index.html"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".github"), std::string::npos) << listing;
    // The live flag may arrive after the set-up has gone, so it gets a wait of its own.
    EXPECT_TRUE(tasks.fixture.loop.runUntil([&] { return hosting->live.peek().contains(path); },
                                            std::chrono::seconds(20)));
    EXPECT_TRUE(hosting->live.peek().at(path));
    EXPECT_EQ(changed, (std::vector<std::string>{path, path}));
}

TEST_F(Pipeline, ARestartMidRunStopsTheStepAndARetryFindsTheCommit) {
    std::filesystem::path folder = sandbox.committed("Old", {{"README.md", "# Old\n"}});
    // Rebuilds what a process that quit during the commit would have left in storage: the folder
    // done, the commit still marked running, and a repository that already has its commit.
    HostingSetup setup{{"Old", sandbox.root().string(), false, "private"}, Hosting::steps(false)};
    setup.steps[0].state = SetupStep::Done{};
    setup.steps[1].state = SetupStep::Running{};
    host->storage[{"projects", "setups"}] = encodeJSON(std::map<std::string, HostingSetup>{{folder.string(), setup}});
    start();
    // Loading turns Running into Failed, because no run is behind it any more, and a failed step
    // is what can be retried.
    EXPECT_EQ(hosting->setups.peek().at(folder.string()).steps[1].state,
              SetupStep::State(SetupStep::Failed{"VEXO quit before this finished."}));

    hosting->retry(folder.string());
    settle(folder.string());
    EXPECT_FALSE(hosting->setups.peek().contains(folder.string()));
    // The first command finds an existing HEAD, so the step finishes with the commit's short hash
    // and neither initializes nor commits again. The exact list also shows that the folder step
    // was not repeated with git.
    EXPECT_EQ(gitCommands(), (std::vector<std::string>{"rev-parse --verify -q HEAD", "rev-parse --short HEAD"}));
}

TEST_F(Pipeline, WithoutANameOrEmailTheCommitSaysWhatIsMissingAndInventsNone) {
    ScopedEnvironment authorName("GIT_AUTHOR_NAME", std::nullopt);
    ScopedEnvironment authorEmail("GIT_AUTHOR_EMAIL", std::nullopt);
    ScopedEnvironment committerName("GIT_COMMITTER_NAME", std::nullopt);
    ScopedEnvironment committerEmail("GIT_COMMITTER_EMAIL", std::nullopt);
    // Git falls back on EMAIL when no address is configured. With it set, a commit could go
    // through under a guessed address, and the messages below show that this one is not accepted.
    ScopedEnvironment email("EMAIL", "guessed@example.invalid");
    start();
    std::string path = hosting->make({"Demo.Site", "~/code", false, "private"});
    // Settles first, then reads the commit step. It looks the set-up up by path and so suits runs
    // expected to fail; the last retry, after which the entry is gone, calls settle() directly.
    auto failure = [&] {
        settle(path);
        const SetupStep& commit = hosting->setups.peek().at(path).steps[1];
        return std::holds_alternative<SetupStep::Failed>(commit.state) ? std::get<SetupStep::Failed>(commit.state).why
                                                                        : std::string("(not failed)");
    };
    std::string commands = "Set them in a terminal with git config --global user.name \"Your Name\" and "
                           "git config --global user.email \"you@example.com\", then retry.";
    EXPECT_EQ(failure(), "Git doesn't know your name and e-mail yet, and every commit records them. " + commands);
    // Asks git itself, since a failed step alone would not prove that no commit was made.
    EXPECT_NE(sandbox.tryGit(path, {"rev-parse", "--verify", "-q", "HEAD"}).status, 0) << "no commit under a made-up name";

    sandbox.git(home(), {"config", "--global", "user.name", "Ada"});
    hosting->retry(path);
    EXPECT_EQ(failure(), "Git doesn't know your e-mail yet, and every commit records them. " + commands);

    // The reverse of the case before: the address is now known and the name is not, so the message
    // must name just the missing one.
    sandbox.git(home(), {"config", "--global", "--unset", "user.name"});
    sandbox.git(home(), {"config", "--global", "user.email", "ada@example.invalid"});
    hosting->retry(path);
    EXPECT_EQ(failure(), "Git doesn't know your name yet, and every commit records them. " + commands);

    sandbox.git(home(), {"config", "--global", "user.name", "Ada"});
    hosting->retry(path);
    settle(path);
    EXPECT_FALSE(hosting->setups.peek().contains(path));
    EXPECT_EQ(sandbox.git(path, {"log", "--format=%an <%ae>"}), "Ada <ada@example.invalid>\n");
}

TEST_F(Pipeline, APushThatGitsSettingsSendElsewhereIsRefusedBeforeAnyToken) {
    signIn();
    forgely.acceptToken("signin");
    start();
    HTTPRequest put{"PUT", URL(forgely.origin() + "/repos/ada/Demo.Site"),
                    {{"Authorization", "Bearer signin"}, {"Content-Type", "application/json"}},
                    Data{'{', '}'}};
    HTTPAnswer made = sendHTTPBlocking(put);
    ASSERT_EQ(made.response.statusCode, 201);
    account->answer("/repos/ada/Demo.Site", 201, pipelineText(made.body));
    // The person's own settings rewrite pushes to the service to another address.
    sandbox.git(home(), {"config", "--global", "url.http://127.0.0.1:9/elsewhere/.pushInsteadOf", forgely.origin() + "/git/"});

    std::string path = hosting->make({"Demo.Site", "~/code", true, "private"});
    settle(path);
    // The repo step has passed by now, so the refusal comes at the push, before the account is
    // asked for a token.
    const SetupStep& push = hosting->setups.peek().at(path).steps[3];
    ASSERT_TRUE(std::holds_alternative<SetupStep::Failed>(push.state));
    // Git's pushInsteadOf swaps the matching start of an address for pushes alone: the service's
    // "/git/" prefix is replaced and "ada/Demo.Site.git" stays on the end. The message names both
    // the resulting address and the expected one.
    EXPECT_EQ(std::get<SetupStep::Failed>(push.state).why,
              "This folder's git settings send pushes to http://127.0.0.1:9/elsewhere/ada/Demo.Site.git, not to " +
                  forgely.origin() + "/git/ada/Demo.Site.git.");
    EXPECT_TRUE(account->tokenRequests.empty());
}

}  // namespace
}  // namespace vexo::workbench
