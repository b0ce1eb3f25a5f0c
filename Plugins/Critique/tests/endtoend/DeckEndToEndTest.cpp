// The review deck with a real agent: the host with a private terminal core runs the fake agent and
// loads the review plug-in; the agent's ask becomes a card, the project's "Waiting for you" section
// (built from the host's section registry, in a window) shows it, and a "2" typed in that window
// answers it in the agent's terminal.

#include "PluginEndToEndFixture.h"

#include "Kit/ProjectSections.h"
#include "Kit/Sessions.h"

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/KeyMonitor.h"
#include "UI/NativeView.h"

#include "Kit/AppearanceCenter.h"


namespace vexo::critique {
namespace {

using namespace std::chrono_literals;
using host::testing::PluginEndToEnd;

class DeckEndToEnd : public PluginEndToEnd {};

TEST_F(DeckEndToEnd, AKeyInTheSectionsWindowAnswersTheAgentsAsk) {
    addPlugins({"libCritique.so"});
    host::Host& host = startCoreHost();
    host.loadPlugins();
    const std::string folder = project().string();
    SessionID session = await(host.sessions()->start(AgentStart{.agent = "claude", .folder = folder, .prompt = "hello"}));
    ASSERT_TRUE(until([&] {
        std::optional<std::string> screen = await(host.sessions()->screen(session));
        return screen && screen->find("Echo: hello") != std::string::npos;
    }));

    std::map<std::string, JSONValue> arguments{
        {"question", "Which store?"},
        {"options", JSONValue::array({JSONValue::object({{"label", "Redis"}}), JSONValue::object({{"label", "Postgres"}})})}};
    host::ToolOutcome asked = await(host.runTool("ask", session, arguments));
    ASSERT_TRUE(asked.text.starts_with("Asked (ask-")) << asked.text;

    const ProjectSection* waiting = nullptr;
    std::vector<ProjectSection> sections = ProjectSections::shared()->all();
    for (const ProjectSection& section : sections)
        if (section.id == "review.waiting") waiting = &section;
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(waiting->shows(folder));

    auto window = ui::NativeWindow::make();
    auto hosting = std::make_shared<ui::HostingView>(waiting->view(folder));
    ui::EnvironmentValues values;
    values.set(vexoAppearance, Appearance::system());
    hosting->setBaseEnvironment(values);
    window->setContentView(hosting);
    ui::Rendered shown(hosting);
    ASSERT_TRUE(shown.find(ui::byText("Which store?")).exists());
    EXPECT_TRUE(shown.find(ui::byText("1 of 1")).exists());

    EXPECT_TRUE(ui::sendKeyDown(*window, ui::KeyPress{ui::KeyEquivalent{"2"}}));
    EXPECT_TRUE(until([&] {
        std::optional<std::string> screen = await(host.sessions()->screen(session));
        return screen && screen->find("Answer to your ask \"Which store?\": Postgres") != std::string::npos;
    }));
    EXPECT_FALSE(waiting->shows(folder));

    hosting->setRootView(ui::View());
    hosting->tree();
}

}  // namespace
}  // namespace vexo::critique
