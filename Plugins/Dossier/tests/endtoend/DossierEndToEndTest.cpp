// The details plug-in in the real host: the host loads libDossier from its plug-in folder and runs
// the fake agent in a private terminal core; the agent's thread is focused in the window, a prompt
// is answered, and the right sidebar's "Thread" section shows the prompt, the reply's tokens and
// the session's state, until the session stops.

#include "NestedViews.h"
#include "PluginEndToEndFixture.h"

#include "Base/FileIO.h"
#include "Kit/Sessions.h"
#include "Kit/Workspace.h"
#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/RenderedTree.h"

#include "TestSupport/ScopedEnvironment.h"

#include <cstddef>
#include <filesystem>

namespace vexo::dossier {
namespace {

using namespace std::chrono_literals;
using host::testing::findIn;
using host::testing::PluginEndToEnd;

class DossierEndToEnd : public PluginEndToEnd {
protected:
    // The plug-in keeps its pictures in the test's folder.
    vexo::testing::ScopedEnvironment cache{"XDG_CACHE_HOME", (temporary.path() / "cache").string()};

    std::optional<ui::Node> find(const ui::Query& query) {
        return findIn(currentHost().mainWindow().chromeView(), query);
    }
    // The agent's files and its registrations, to tell why the panel did not follow.
    std::string agentFiles() {
        std::string out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(claudeHome())) {
            out += entry.path().string() + "\n";
            if (entry.path().extension() == ".json") out += base::readTextFile(entry.path()) + "\n";
        }
        return out;
    }
    // The texts of the row labelled `label` ("Prompts 1"), "" when there is none.
    // A label and the value in the cell after it, as "Prompts 1".
    std::string row(const std::string& label) {
        std::optional<ui::Node> found = find(ui::byText(label));
        if (!found) return "";
        const std::vector<ui::Node> cells = found->parent().children();
        for (std::size_t i = 0; i + 1 < cells.size(); ++i)
            if (cells[i].identity() == found->identity()) return label + " " + cells[i + 1].text();
        return "";
    }
};

TEST_F(DossierEndToEnd, TheThreadSectionShowsAPromptItsTokensAndTheSessionsState) {
    addPlugins({"libDossier.so"});
    host::Host& host = startCoreHost();
    host.loadPlugins();
    loop.runUntilIdle();
    find(ui::byLabel("Toggle Right Sidebar"))->tap();
    ASSERT_TRUE(until([&] { return find(ui::byText("Thread")).has_value(); }))
        << base::readTextFile(folders().log);

    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    SessionID id = await(sessions->start(AgentStart{.agent = "claude", .folder = project().string(), .title = "Echo test"}));
    host.workspace()->openThread(id.rawValue, project().string(), std::string("Echo test"), ThreadPlacement::focusedPane);
    ASSERT_TRUE(until([&] { return find(ui::byText("Echo test")).has_value() && row("Status") == "Status Idle"; }))
        << row("Status") << agentFiles();

    await(sessions->send(id, "hello"));
    // The reply "Echo: hello" is counted as 11 output tokens by the fake agent.
    ASSERT_TRUE(until([&] { return row("Prompts") == "Prompts 1" && row("Tokens out") == "Tokens out 11"; }))
        << row("Prompts") << " / " << row("Tokens out");
    EXPECT_EQ(row("Tool calls"), "Tool calls 0");
    EXPECT_EQ(row("Tokens in"), "Tokens in 0");
    EXPECT_EQ(row("Model"), "Model claude-fake-echo");
    ASSERT_TRUE(until([&] { return row("Status") == "Status Idle"; })) << row("Status");

    sessions->stop(id);
    EXPECT_TRUE(until([&] { return row("Status") == "Status Not running"; })) << row("Status");
    EXPECT_EQ(row("Prompts"), "Prompts 1") << "the transcript stays";
}

}  // namespace
}  // namespace vexo::dossier
