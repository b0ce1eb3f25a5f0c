// The runs model in the real host: the host signs in to the fake Forgely, a fake agent's session
// works in a repository whose remote is on the fake's git host, and the model on a scope of that
// host follows the session's repository, lists its running run and dispatches; a log feed shows
// the run's lines as the fake adds them and stops once the fake finishes the run. Then the same
// through the plug-in the host loads from its folder, as a person sees it: the status item, the
// log tab it opens, "Run Workflow" and the panel's Cancel.

#include "NestedViews.h"
#include "PluginEndToEndFixture.h"

#include "Model/LogFeed.h"
#include "Model/RunsModel.h"

#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"
#include "Kit/Workspace.h"
#include "Testing/FakeForgely.h"
#include "TestSupport/GitRepositories.h"

#include "Base/JsonParser.h"
#include "Host/ContributionRegistry.h"
#include "Host/Host.h"
#include "UI/Driver.h"
#include "UI/HostingView.h"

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

    // A repository with one commit on "main" whose remote is ada/site on the fake.
    std::filesystem::path hostedRepository() {
        vexo::testing::GitSandbox sandbox{temporary.path() / "code"};
        std::filesystem::path repository = sandbox.committed("site", {{"README.md", "hello\n"}});
        sandbox.git(repository, {"remote", "add", "origin", forgely.origin() + "/ada/site.git"});
        return repository;
    }
    static FakeWorkflows::Run runningRun() {
        FakeWorkflows::Run running;
        running.id = "r7";
        running.number = 7;
        running.status = "running";
        running.workflow = ".forgely/workflows/ci.yml";
        running.createdAt = 1767225600000.0;
        return running;
    }
    host::Host& signedInHost() {
        forgely.acceptToken(signInToken);
        host::Host& host = startCoreHost();
        host.setSetting("vexo", "vexo.forgely.api", SettingValue(forgely.origin()));
        await(host.signIn()->saveToken(signInToken));
        EXPECT_TRUE(until([&] { return host.signIn()->account().has_value(); }));
        return host;
    }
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
    EXPECT_EQ(feed->lines.peek()[1].text(), "Linked");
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

// Texts that start with `prefix`: the running times in the labels move with the clock.
ui::Query textStarting(std::string prefix) {
    return {[prefix](const ui::Element& element) {
                return element.kind() == ui::NodeKind::text &&
                       std::get<ui::TextContent>(element.node().content).text.starts_with(prefix);
            },
            "text starting " + prefix};
}

TEST_F(ConveyorEndToEnd, ThePlugInShowsTheRunFollowsItsLogDispatchesAndCancels) {
    std::filesystem::path repository = hostedRepository();
    forgely.workflows().addRun("ada", "site", runningRun());
    forgely.workflows().setFiles("ada", "site", {{".forgely/workflows/ci.yml", "CI", "active", true}});
    addPlugins({"libConveyor.so"});
    host::Host& host = signedInHost();
    host.loadPlugins();
    loop.runUntilIdle();
    auto find = [&](const ui::Query& query) { return host::testing::findIn(host.mainWindow().chromeView(), query); };

    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    SessionID id = await(sessions->start(AgentStart{.agent = "claude", .folder = repository.string(), .title = "CI"}));
    host.workspace()->openThread(id.rawValue, repository.string(), std::string("CI"), ThreadPlacement::focusedPane);
    ASSERT_TRUE(until([&] { return find(textStarting("ci #7 \u00b7 Running ")).has_value(); }))
        << base::readTextFile(folders().log);

    // The status item opens the run's log to the right, which shows lines as the fake adds them.
    const UUID sessionTab = host.stages()->focusedTab()->id;
    ASSERT_TRUE(find(textStarting("ci #7 \u00b7 Running "))->tap());
    ASSERT_TRUE(until([&] { return host.stages()->focusedTab()->type == "runs.log"; }));
    const UUID logTab = host.stages()->focusedTab()->id;
    auto inLog = [&](const ui::Query& query) -> std::optional<ui::Node> {
        auto view = std::dynamic_pointer_cast<ui::HostingView>(host.mainWindow().tabView(logTab));
        return view ? host::testing::findIn(view, query) : std::nullopt;
    };
    ASSERT_TRUE(until([&] { return inLog(ui::byText("No log lines yet.")).has_value(); }));
    EXPECT_TRUE(inLog(ui::byText("Live")).has_value());
    forgely.workflows().appendLog("ada", "site", "r7", {{"build", 1767225601000.0, "Compiling"}});
    ASSERT_TRUE(until([&] { return inLog(ui::byText("Compiling")).has_value(); }));
    forgely.workflows().appendLog("ada", "site", "r7", {{"build", 1767225602000.0, R"({"msg":"Linked","level":"info"})"}});
    ASSERT_TRUE(until([&] { return inLog(ui::byText("Linked")).has_value(); }));

    // Back on the session, the repository is in focus again.
    host.stages()->revealTab(sessionTab);
    ASSERT_TRUE(until([&] { return find(textStarting("ci #7 \u00b7 Running ")).has_value(); }));

    // "Run Workflow" asks the fake for a manual run of the branch in focus.
    host::ContributionRegistry::EntryRef dispatch = host.contributions().find(ContributionKind::commands, "runs.dispatch");
    ASSERT_TRUE(dispatch);
    dispatch->contribution.as<Contribution::Command>()->run();
    ASSERT_TRUE(until([&] { return forgely.workflows().dispatches().size() == 1; }));
    base::Json body = base::parseJson(forgely.workflows().dispatches()[0].body);
    EXPECT_EQ(*body.find("ref")->asString(), "main");
    EXPECT_FALSE(body.find("request_id")->asString()->empty());

    // The panel follows the newest run, the one dispatched; its Cancel reaches the fake.
    find(ui::byLabel("Toggle Right Sidebar"))->tap();
    ASSERT_TRUE(until([&] { return find(ui::byText("ci #8")).has_value() && find(ui::byText("Cancel")).has_value(); }))
        << base::readTextFile(folders().log);
    find(ui::byText("Cancel"))->tap();
    auto cancelled = [&] {
        for (const FakeWorkflows::Call& call : forgely.workflows().calls())
            if (call.method == "POST" && call.segments.size() == 6 && call.segments[4] == "dispatched-1" &&
                call.segments[5] == "cancel")
                return true;
        return false;
    };
    ASSERT_TRUE(until(cancelled)) << [&] {
        std::string calls;
        for (const FakeWorkflows::Call& call : forgely.workflows().calls()) {
            calls += call.method;
            for (const std::string& segment : call.segments) calls += " " + segment;
            calls += "\n";
        }
        return calls + base::readTextFile(folders().log);
    }();

    // The log tab drops "Live" once the fake finishes its run.
    forgely.workflows().setStatus("ada", "site", "r7", "success", 1767225603000.0);
    ASSERT_TRUE(until([&] { return !inLog(ui::byText("Live")).has_value(); }));
    EXPECT_TRUE(inLog(ui::byText("Compiling")).has_value());

    sessions->stop(id);
}

}  // namespace
}  // namespace vexo::conveyor
