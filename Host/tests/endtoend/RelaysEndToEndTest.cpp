// What the running host relays, with real processes: the engine's machine-load samples reach a
// plug-in's handler, composer text a plug-in keeps in the drafts store outlives the host, and a
// relaunch asked for by a plug-in ends the host and starts a new one.

#include "EndToEndFixture.h"

#include "TestSupport/ProcessGone.h"

namespace vexo::host {
namespace {

using testing::call;
using testing::EndToEnd;
using testing::resultText;

TEST_F(EndToEnd, AMachineLoadSampleFromTheEngineReachesAPluginsHandler) {
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("machine_load_seen");
    ASSERT_NE(port, 0) << log();
    std::string seen;
    bool heard = eventually([&] {
        seen = resultText(post(port, "/mcp/s1", call("machine_load_seen", "{}")));
        return !seen.empty() && !seen.starts_with("0 ");
    });
    EXPECT_TRUE(heard) << seen << "\n" << log();
    // The engine grades CPU, memory and disk at least.
    EXPECT_EQ(seen.find(" 0 readings"), std::string::npos) << seen;
}

TEST_F(EndToEnd, ComposerTextAPluginKeepsIsThereAfterTheHostIsStoppedAndStartedAgain) {
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("keep_draft");
    ASSERT_NE(port, 0) << log();
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("keep_draft", R"({"thread":"t1","text":"half a thought"})"))),
              "kept");
    // Stopped at once, before the half-second save would have run.
    ASSERT_TRUE(stopHost()) << log();
    ASSERT_TRUE(startHost(port, "draft")) << log();
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("draft", R"({"thread":"t1"})"))), "half a thought");
}

// The hosts running on the plug-in folder, found by their command lines: a relaunched host is no
// child of the test, and one left over would outlive it.
std::vector<pid_t> hostsOnPluginFolder(const std::filesystem::path& plugins) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command = vexo::testing::fileContents(entry.path() / "cmdline");
        if (command.starts_with((testing::outputFolder() / "vexo").string() + '\0') &&
            command.find('\0' + plugins.string() + '\0') != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

TEST_F(EndToEnd, ARelaunchedHostQuitsAndStartsAgainWithItsPlugins) {
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("relaunch");
    ASSERT_NE(port, 0) << log();
    const std::string first = resultText(post(port, "/mcp/s1", call("pid", "{}")));
    ASSERT_EQ(first, std::to_string(host->pid()));
    const std::size_t greetings = count(log(), "\"engine.link.hello\"");

    struct LeftOver {
        std::filesystem::path plugins;
        ~LeftOver() {
            for (pid_t pid : hostsOnPluginFolder(plugins)) ::kill(pid, SIGKILL);
        }
    } leftOver{temporary.path() / "plugins"};
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("relaunch", "{}"))), "relaunching");
    std::optional<base::ExitStatus> quit = host->waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(quit) << log();
    EXPECT_EQ(quit->code, 0);
    host.reset();
    EXPECT_EQ(count(log(), "\"host.quit\""), 1u);

    // The new instance is no child of the test: it is ended by its process id.
    std::string second;
    ASSERT_TRUE(eventually([&] {
        second = count(log(), "\"engine.link.hello\"") > greetings ? resultText(post(port, "/mcp/s1", call("pid", "{}")))
                                                                     : "";
        return !second.empty() && second != first;
    })) << log();
    const pid_t relaunched = static_cast<pid_t>(std::stol(second));
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("activations", "{}"))), "2");
    ASSERT_EQ(::kill(relaunched, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return vexo::testing::processGone(relaunched); }));
    EXPECT_EQ(count(log(), "\"host.stop\""), 2u);
    EXPECT_TRUE(hostsOnPluginFolder(temporary.path() / "plugins").empty());
}

}  // namespace
}  // namespace vexo::host
