// A hosted new project end to end through the host's own account client: signed in with a kept
// token as `vexo sign-in` keeps it, against the fake Forgely on loopback.

#include "Hosting/Hosting.h"
#include "HostingSupport.h"

#include "Host/HostAccount.h"
#include "Kit/PluginScope.h"
#include "Testing/FakeForgely.h"
#include "Testing/FakeProjects.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vexo::workbench {
namespace {

using vexo::testing::FakeForgely;
using vexo::testing::FakeHost;
using vexo::testing::GitSandbox;
using vexo::testing::ScratchFolder;

// Takes one hosted set-up from a saved token to a live site, with a real HostAccount and real git
// against the fake server. The token is saved and the account known before the project is asked
// for, since the steps that talk to the server need both. The setups map then tells how the run
// stands: its entry for the path goes away on success and stays, with a failed step, otherwise.
// Last, the server's requests, repository and upload are compared with the local commit.
constexpr const char* keptToken = "fgt_signin_s3cret";

TEST(HostingEndToEnd, AHostedProjectIsMadePushedDeployedAndLiveWithOneTokenRevokedBeforeItsSetUpGoes) {
    testing::TaskLoop tasks;
    ScratchFolder scratch;
    GitSandbox sandbox{scratch.path()};
    // The request further down gives "~/code" as its parent, which is this folder under the
    // sandbox's home.
    std::filesystem::create_directories(sandbox.root() / "home" / "code");
    FakeForgely forgely{scratch.path() / "forgely"};
    forgely.acceptToken(keptToken);

    host::HostAccount::Services services;
    std::string api = forgely.origin();
    // Only the API address has a value, and it points at the fake; nullopt leaves other settings
    // unset. The address is captured by value, so the service holds its own copy.
    services.setting = [api](const std::string& key) -> std::optional<SettingValue> {
        if (key == "vexo.forgely.api") return SettingValue(api);
        return std::nullopt;
    };
    services.observeSettings = [](std::function<void(const std::string&)>) -> Off { return [] {}; };
    services.keychainFolder = scratch.path() / "data";
    services.log = [](const std::string&, const std::string&) {};
    std::shared_ptr<host::HostAccount> account = host::HostAccount::make(tasks.fixture.loop, services);
    // The account is passed as a parameter because a coroutine keeps its parameters in its own
    // frame, while a capture would live only as long as this temporary lambda.
    tasks.finish([](std::shared_ptr<host::HostAccount> a) -> rt::Task<int> {
        rt::Task<void> saving = a->saveToken(keptToken);
        co_await std::move(saving);
        co_return 0;
    }(account));
    ASSERT_TRUE(tasks.fixture.loop.runUntil([&] { return account->account().has_value(); }, std::chrono::seconds(20)));

    std::shared_ptr<FakeHost> host = FakeHost::make();
    host->accountService = account;
    host->projectsService = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<PluginScope> scope = host->makeScope("projects");
    std::shared_ptr<Hosting> hosting = Hosting::make(scope);
    // Empty means the entry was never seen to go, which differs from going with 0 tokens revoked.
    std::optional<std::size_t> revokedWhenGone;
    std::string path;
    // The path is empty until make returns, so earlier changes are passed over. Only the first map
    // without the entry sets the count: a token revoked after that moment would leave 0 here and
    // fail the check for 1.
    Off watching = hosting->setups.observe([&](const std::map<std::string, HostingSetup>& now) {
        if (!path.empty() && !now.contains(path) && !revokedWhenGone) revokedWhenGone = forgely.revokedTokens().size();
    });

    path = hosting->make({"Demo.Site", "~/code", true, "private"});
    ASSERT_TRUE(tasks.fixture.loop.runUntil(
        [&] {
            // The run can end in two ways: the entry is gone, or it has a failed step. Waiting for
            // both lets a failure show at once with its step and reason instead of as a timeout.
            auto found = hosting->setups.peek().find(path);
            return found == hosting->setups.peek().end() || found->second.failure().has_value();
        },
        std::chrono::seconds(60)));
    if (auto found = hosting->setups.peek().find(path); found != hosting->setups.peek().end())
        FAIL() << found->second.failure()->step->id << ": " << found->second.failure()->why;
    ASSERT_TRUE(tasks.fixture.loop.runUntil([&] { return hosting->live.peek().contains(path); },
                                            std::chrono::seconds(20)));
    // The callback refers to this test's locals, so it is taken off once its answer is in.
    watching();

    std::vector<FakeForgely::Request> sent = forgely.requests();
    auto made = std::ranges::find_if(sent, [](const auto& r) { return r.method == "PUT"; });
    ASSERT_NE(made, sent.end());
    // The repository keeps the name as typed, while the site's address below uses the slug
    // "demo.site".
    EXPECT_EQ(made->path, "/repos/ada/Demo.Site");
    EXPECT_EQ(made->body, R"({"description":"Made with Claude Code","visibility":"private"})");
    EXPECT_EQ(std::ranges::count_if(sent, [](const auto& r) { return r.method == "POST" && r.path == "/tokens"; }), 1);
    EXPECT_EQ(revokedWhenGone, 1u) << "the run's one token is revoked before its set-up goes";
    EXPECT_TRUE(forgely.liveTokens().empty());

    EXPECT_EQ(sandbox.git(forgely.repository("ada", "Demo.Site"), {"rev-parse", "main"}),
              sandbox.git(path, {"rev-parse", "HEAD"}));
    ASSERT_EQ(forgely.uploads().size(), 1u);
    std::filesystem::path upload = scratch.path() / "upload.tar.gz";
    std::ofstream(upload, std::ios::binary) << forgely.uploads()[0];
    std::string listing = vexo::testing::runProgram({"/usr/bin/tar", "-tzf", upload.string()}, scratch.path()).output;
    std::string committed;
    std::istringstream files(sandbox.git(path, {"ls-tree", "-r", "--name-only", "HEAD"}));
    // getline drops the line ends, so each is put back to match tar's listing. The texts are
    // compared whole, so the order of files counts too.
    for (std::string file; std::getline(files, file);)
        if (!file.starts_with(".github/")) committed += file + "\n";
    EXPECT_EQ(listing, committed) << "the upload is the committed tree without \".github\"";
    EXPECT_TRUE(hosting->live.peek().at(path));
    EXPECT_EQ(hosting->hosted.peek().at(path).production, URL(forgely.origin() + "/sites/demo.site/"));

    scope->dispose();
    tasks.fixture.loop.runUntilIdle();
}

}  // namespace
}  // namespace vexo::workbench
