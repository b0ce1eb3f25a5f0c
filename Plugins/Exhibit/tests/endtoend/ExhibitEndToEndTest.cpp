// The artifacts plug-in with a real agent: the terminal core server and the engine run as
// processes, the host with its private core links to that engine and signs in to the fake Forgely,
// the plug-in lives in process on a scope of that host, and the fake agent, in a host project,
// publishes a page with publish_artifact, publishes it again and lists it.

#include "LinkedEngineFixture.h"

#include "Exhibit.h"
#include "Library.h"

#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"
#include "Kit/Workspace.h"
#include "Testing/FakeForgely.h"

#include "Base/FileIO.h"

#include <fstream>
#include <thread>

namespace vexo::exhibit {
namespace {

using namespace std::chrono_literals;
using host::testing::LinkedEngine;
using vexo::testing::FakeForgely;

constexpr const char* exhibitEndToEndToken = "fgt_exhibit_endtoend_s3cret";

class ExhibitEndToEnd : public LinkedEngine {
protected:
    void TearDown() override {
        if (scope) scope->dispose();
        LinkedEngine::TearDown();
    }

    FakeForgely forgely{temporary.path() / "forgely"};
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<Exhibit> plugin;
};

TEST_F(ExhibitEndToEnd, AnAgentPublishesAPageAgainIntoOneTabAndListsIt) {
    std::filesystem::create_directories(project() / "site");
    std::ofstream(project() / "site" / "index.html") << "<h1>Report</h1>";
    forgely.acceptToken(exhibitEndToEndToken);
    ASSERT_TRUE(startEngine());
    host::Host& host = startLinkedHost();
    ASSERT_TRUE(until([&] { return linked && !host.projectList()->listing(); }));
    host.setSetting("vexo", "vexo.forgely.api", SettingValue(forgely.origin()));
    await(host.signIn()->saveToken(exhibitEndToEndToken));
    ASSERT_TRUE(until([&] { return host.signIn()->account().has_value(); }));
    scope = PluginScope::make("artifacts", host.shared_from_this(), std::nullopt);
    plugin = std::make_shared<Exhibit>();
    plugin->activate(scope);

    SessionID id = await(host.sessions()->start(AgentStart{.agent = "claude", .folder = project().string(), .title = "Report"}));
    host.stages()->openSession(id, std::string("Report"), project().string());
    ASSERT_TRUE(until([&] { return idle(host, id); })) << transcript(id);
    std::string publish = R"(mcp: publish_artifact {"path":")" + (project() / "site").string() + R"(","name":"Report"})";
    await(host.sessions()->send(id, publish));
    std::string first = "Published Report (revision 1) to " + forgely.origin() + "/previews/ada/artifacts/report-";
    ASSERT_TRUE(until([&] { return transcript(id).find(first) != std::string::npos; })) << transcript(id);
    auto previews = [&] { return host.workspace()->openTabs("preview.preview"); };
    ASSERT_EQ(previews().size(), 1u);
    std::optional<PreviewState> state = PreviewState::decode(previews()[0].state);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->url, plugin->library()->all.peek().back().url);

    ASSERT_TRUE(until([&] { return idle(host, id); }));
    await(host.sessions()->send(id, publish));
    ASSERT_TRUE(until([&] { return transcript(id).find("Published Report (revision 2) to ") != std::string::npos; }))
        << transcript(id);
    EXPECT_EQ(previews().size(), 1u) << "one tab";

    ASSERT_TRUE(until([&] { return idle(host, id); }));
    await(host.sessions()->send(id, "mcp: list_artifacts {}"));
    std::string listed = "Report: " + plugin->library()->all.peek().back().url.string() + " (private, revision 2, ";
    ASSERT_TRUE(until([&] { return transcript(id).find(listed) != std::string::npos; })) << transcript(id);
    EXPECT_EQ(forgely.uploads().size(), 2u);
}

}  // namespace
}  // namespace vexo::exhibit
