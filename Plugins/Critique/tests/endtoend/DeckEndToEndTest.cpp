// The review deck with a real agent: the host with a private terminal core runs the fake agent and
// loads the review plug-in; the agent's ask becomes a card, the project's "Waiting for you" section
// (built from the host's section registry, in a window) shows it, and a "2" typed in that window
// answers it in the agent's terminal.

#include "CoreFixture.h"

#include "Kit/ProjectSections.h"
#include "Kit/Sessions.h"

#include "TestSupport/ScopedEnvironment.h"
#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/KeyMonitor.h"
#include "UI/NativeView.h"

#include "Kit/AppearanceCenter.h"

#include <thread>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;
using host::testing::CoreFixture;

class DeckEndToEnd : public CoreFixture {
protected:
    vexo::testing::ScopedEnvironment claudeConfig{"CLAUDE_CONFIG_DIR", claudeHome().string()};

    // Runs the loop with its clock going as the real one would, until `done` holds (at most 20 s).
    template <class P>
    bool until(P done) {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
            loop.advance(50ms);
            loop.runUntilIdle();
        }
        return true;
    }
};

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
