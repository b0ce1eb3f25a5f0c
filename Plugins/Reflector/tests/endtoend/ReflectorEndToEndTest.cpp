// The window tools with a real agent, under the test's own X server: the terminal core server and
// the engine run as processes, the host with its private core links to that engine and loads the
// plug-in from its folder (on the kit's window mirroring), and the fake agent lists
// the test program's windows, shows them in a window tab beside its session and launches the
// program from a desktop entry without focus, once while keeping the running copy and once asking
// it to quit.

#include "LinkedEngineFixture.h"

#include "Kit/MirrorView.h"
#include "Kit/WindowMirrors.h"
#include "Kit/Workspace.h"
#include "TestSupport/XvfbServer.h"

#include "Base/FileIO.h"
#include "Host/MainWindow.h"

#include <fstream>

namespace reflector {
namespace {

using vexo::host::testing::LinkedEngine;

class ReflectorEndToEnd : public LinkedEngine {
protected:
    void TearDown() override {
        LinkedEngine::TearDown();
        for (auto& program : programs) {
            program.signal(SIGTERM);
            program.waitFor(std::chrono::seconds(10));
        }
    }

    // The test program with windows of these titles, as an application started on its own.
    void startProgram(const std::string& log, const std::vector<std::string>& titles) {
        std::vector<std::string> arguments{(temporary.path() / log).string()};
        arguments.insert(arguments.end(), titles.begin(), titles.end());
        programs.push_back(vexo::base::spawnProcess({program(), arguments, std::nullopt, std::nullopt}));
    }
    static std::string program() { return (vexo::host::testing::outputFolder() / "vexo-test-window").string(); }
    // Sends the prompt and waits until the transcript holds `answer`; the transcript.
    std::string ask(vexo::host::Host& host, const vexo::SessionID& id, const std::string& prompt, const std::string& answer) {
        EXPECT_TRUE(until([&] { return idle(host, id); }));
        await(host.sessions()->send(id, prompt));
        EXPECT_TRUE(until([&] { return transcript(id).find(answer) != std::string::npos; })) << transcript(id);
        return transcript(id);
    }
    std::string logOf(const std::string& name) const {
        try {
            return vexo::base::readTextFile(temporary.path() / name);
        } catch (const std::exception&) {
            return "";
        }
    }

    // The mirror's view inside the window tab's view, once the host built it.
    static std::shared_ptr<vexo::MirrorView> mirrorIn(const std::shared_ptr<vexo::NativeView>& view) {
        if (!view) return nullptr;
        if (auto mirror = std::dynamic_pointer_cast<vexo::MirrorView>(view)) return mirror;
        for (const auto& subview : view->subviews())
            if (auto mirror = mirrorIn(subview)) return mirror;
        return nullptr;
    }

    vexo::testing::XvfbServer xvfb;
    std::vector<vexo::base::ChildProcess> programs;
};

TEST_F(ReflectorEndToEnd, AnAgentListsShowsAndLaunchesWindowsBesideItsSession) {
    addPlugins({"libReflector.so"});
    ASSERT_TRUE(startEngine());
    vexo::host::Host& host = startLinkedHost();
    ASSERT_TRUE(until([&] { return linked && !host.projectList()->listing(); }));
    startProgram("first.log", {"Alpha", "Beta"});
    ASSERT_TRUE(until([] { return vexo::WindowMirrors::list().size() == 2; }));
    const std::uint32_t beta = vexo::WindowMirrors::matching("vexo", std::string("Beta")).at(0).windowID;

    vexo::SessionID id = await(host.sessions()->start(
        vexo::AgentStart{.agent = "claude", .folder = project().string(), .title = "Builder"}));
    host.stages()->openSession(id, std::string("Builder"), project().string());

    ask(host, id, "mcp: list_windows {}", "\\tvexo-test-windo\\tVexoTestWindow\\tAlpha\\t320\u00D7200");  // tabs written as JSON
    ask(host, id, R"(mcp: show_window {"app":"VexoTestWindow","title":"alpha"})",
        "in tab \\\"vexo-test-windo\\\" beside this session. The user can click, scroll and type in it.");
    std::vector<vexo::OpenTab> tabs = host.workspace()->openTabs("mirror.window");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].info.title, "vexo-test-windo");
    std::shared_ptr<vexo::MirrorView> mirror = mirrorIn(host.mainWindow().tabView(tabs[0].info.id));
    ASSERT_TRUE(mirror) << "the host built the tab's view";
    // The window shows what its chrome lays out, as the web front would draw it.
    EXPECT_TRUE(until([&] {
        host.mainWindow().chromeView()->tree();
        return mirror->picture() != nullptr;
    })) << "the mirror streams";

    ask(host, id, R"(mcp: show_window {"window_id":)" + std::to_string(beta) + "}",
        "Tab \\\"vexo-test-windo\\\" now shows vexo-test-windo window " + std::to_string(beta) + ".");
    tabs = host.workspace()->openTabs("mirror.window");
    ASSERT_EQ(tabs.size(), 1u) << "retargeted in place";
    EXPECT_NE(std::string(tabs[0].state->begin(), tabs[0].state->end()).find("\"windowID\":" + std::to_string(beta)),
              std::string::npos);

    // A desktop entry of the program; launching keeps the running copy, then asks it to quit.
    const std::filesystem::path entry = temporary.path() / "launched.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nName=Launched\nExec=\"" << program() << "\" \""
                         << (temporary.path() / "launched.log").string() << "\" Gamma\nStartupWMClass=VexoTestWindow\n";
    ask(host, id, R"(mcp: open_app {"path":")" + entry.string() + R"(","relaunch":false,"name":"Gamma"})",
        "Showing vexo-test-windo \u2014 Gamma (window ");
    EXPECT_EQ(logOf("first.log").find("terminated"), std::string::npos) << "the running copy was kept";
    // Launched without focus: its startup id carries the user time 0 that window managers leave unfocused.
    EXPECT_NE(logOf("launched.log").find("_TIME0\n"), std::string::npos) << logOf("launched.log");
    EXPECT_EQ(host.workspace()->openTabs("mirror.window").size(), 2u);

    ask(host, id, R"(mcp: open_app {"path":")" + entry.string() + R"(","name":"Gamma"})",
        "Tab \\\"Gamma\\\" now shows vexo-test-windo window ");
    EXPECT_NE(logOf("first.log").find("terminated"), std::string::npos) << "asked to quit first";
    EXPECT_NE(logOf("launched.log").find("terminated"), std::string::npos);

    // An entry that runs this process's own program: the host is never asked to quit.
    const std::filesystem::path self = temporary.path() / "self.desktop";
    std::ofstream(self) << "[Desktop Entry]\nName=Self\nExec=\"" << std::filesystem::read_symlink("/proc/self/exe").string()
                        << "\" --gtest_list_tests\n";
    ask(host, id, R"(mcp: open_app {"path":")" + self.string() + R"("})", "showed no window within 20 s");
    EXPECT_TRUE(until([&] { return idle(host, id); })) << "the host still answers";
}

}  // namespace
}  // namespace reflector
