// The runs model in the real host: the host signs in to the fake Forgely, a fake agent's session
// works in a repository whose remote is on the fake's git host, and the model on a scope of that
// host follows the session's repository, lists its running run and dispatches; a log feed shows
// the run's lines as the fake adds them and stops once the fake finishes the run.

#include "PluginEndToEndFixture.h"

#include "Model/LogFeed.h"
#include "Model/RunsModel.h"

#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"
#include "Kit/Workspace.h"
#include "Testing/FakeForgely.h"
#include "TestSupport/GitRepositories.h"

#include <filesystem>

namespace vexo::conveyor {
namespace {

using host::testing::PluginEndToEnd;
using vexo::testing::FakeForgely;
using vexo::testing::FakeWorkflows;

constexpr const char* signInToken = "fgt_endtoend_s3cret";

class ConveyorEndToEnd : public PluginEndToEnd {
protected:
    FakeForgely forgely{temporary.path() / "forgely"};
};

TEST_F(ConveyorEndToEnd, TheFocusedSessionsRepositoryIsFollowedDispatchedAndItsLogRead) {
    vexo::testing::GitSandbox sandbox{temporary.path() / "code"};
    std::filesystem::path repository = sandbox.committed("site", {{"README.md", "hello\n"}});
    sandbox.git(repository, {"remote", "add", "origin", forgely.origin() + "/ada/site.git"});
    FakeWorkflows::Run running;
    running.id = "r7";
    running.number = 7;
    running.status = "running";
    running.workflow = ".forgely/workflows/ci.yml";
    running.createdAt = 1767225600000.0;
    forgely.workflows().addRun("ada", "site", running);
    forgely.workflows().setFiles("ada", "site", {{".forgely/workflows/ci.yml", "CI", "active", true}});
    forgely.acceptToken(signInToken);

    host::Host& host = startCoreHost();
    host.setSetting("vexo", "vexo.forgely.api", SettingValue(forgely.origin()));
    await(host.signIn()->saveToken(signInToken));
    ASSERT_TRUE(until([&] { return host.signIn()->account().has_value(); }));

    std::shared_ptr<PluginScope> scope = PluginScope::make("conveyor", host.shared_from_this(), std::nullopt);
    std::shared_ptr<RunsModel> model = RunsModel::make(scope);
    scope->onFocusedTabChange([weak = std::weak_ptr<RunsModel>(model)](const std::optional<TabInfo>&) {
        if (auto runs = weak.lock()) runs->refocus();
    });
    model->refocus();
    EXPECT_EQ(model->source.peek(), RunsSource::none());

    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    SessionID id = await(sessions->start(AgentStart{.agent = "claude", .folder = repository.string(), .title = "CI"}));
    host.workspace()->openThread(id.rawValue, repository.string(), std::string("CI"), ThreadPlacement::focusedPane);
    ASSERT_TRUE(until([&] { return model->runs.peek().size() == 1; }))
        << (model->error.peek() ? *model->error.peek() : "no error");
    EXPECT_EQ(model->source.peek(), RunsSource::repository({"ada", "site"}, repository.string(), "main"));
    EXPECT_EQ(model->runs.peek()[0].id, "r7");
    EXPECT_EQ(model->section()->badge, 1);

    model->dispatch();
    ASSERT_TRUE(until([&] { return forgely.workflows().dispatches().size() == 1; }));
    EXPECT_EQ(forgely.workflows().dispatches()[0].file, "ci.yml");
    ASSERT_TRUE(until([&] { return model->runs.peek().size() == 2; }));

    std::shared_ptr<LogFeed> feed = LogFeed::make(scope->account(), LogTabState{"ada", "site", "r7", 7, "ci"});
    feed->start();
    forgely.workflows().appendLog("ada", "site", "r7", {{"build", 1767225601000.0, "Compiling"}});
    ASSERT_TRUE(until([&] { return feed->lines.peek().size() == 1; }));
    forgely.workflows().appendLog("ada", "site", "r7", {{"build", 1767225602000.0, R"({"msg":"Linked","level":"info"})"}});
    ASSERT_TRUE(until([&] { return feed->lines.peek().size() == 2; }));
    EXPECT_EQ(feed->lines.peek()[1].text, "Linked");
    EXPECT_EQ(feed->lines.peek()[1].level(), "info");
    EXPECT_TRUE(feed->following.peek());
    forgely.workflows().setStatus("ada", "site", "r7", "success", 1767225603000.0);
    ASSERT_TRUE(until([&] { return !feed->following.peek(); }));
    EXPECT_EQ(feed->detail.peek()->run.status, "success");

    sessions->stop(id);
    feed->stop();
    model->stop();
    scope->dispose();
}

}  // namespace
}  // namespace vexo::conveyor
