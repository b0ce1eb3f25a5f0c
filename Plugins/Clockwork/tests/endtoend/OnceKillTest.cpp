// A one-time automation in the real `vexo` program killed while its run goes: started again, the
// program finds the occurrence already fired and runs nothing twice.

#include "HostFixture.h"

#include "ModelBuilders.h"

#include "Model/RecordCoding.h"

#include "Base/FileIO.h"
#include "Base/JsonWriter.h"
#include "Base/Process.h"

#include "TestSupport/FileInspection.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;

class OnceKill : public host::testing::HostFixture {
protected:
    OnceKill() {
        std::filesystem::create_directories(temporary.path() / "run");
        std::filesystem::permissions(temporary.path() / "run", std::filesystem::perms::owner_all);
        addPlugins({"libClockwork.so"});
    }

    base::Environment environment() const {
        base::Environment environment = base::inheritedEnvironment();
        environment["XDG_STATE_HOME"] = (temporary.path() / "state").string();
        environment["XDG_DATA_HOME"] = (temporary.path() / "share").string();
        environment["XDG_RUNTIME_DIR"] = (temporary.path() / "run").string();
        environment["SHELL"] = "/bin/sh";
        environment.erase("VEXO_HOME");
        return environment;
    }
    std::filesystem::path logFile() const { return temporary.path() / "state" / "VEXO" / "dev-host.jsonl"; }
    std::size_t logged(const std::string& event) const { return host::testing::logLines(logFile(), event).size(); }

    base::ChildProcess startVexo() {
        std::optional<base::ChildProcess> child = base::spawnProcess(
            {(host::testing::outputFolder() / "vexo").string(),
             {"--plugins", folders().plugins.string(), "--data", folders().data.string()}, std::nullopt, environment()});
        EXPECT_TRUE(child);
        return std::move(*child);
    }

    // A real process on a loaded machine: waits up to a minute.
    template <class P>
    static bool within(P done) {
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
};

TEST_F(OnceKill, AOneTimeRunKilledMidwayNeverRunsAgain) {
    // Three automations, each at a time a second past, each run appending a line to its marker.
    const Date now = std::chrono::system_clock::now();
    std::vector<Automation> automations;
    std::vector<std::filesystem::path> markers;
    for (int i = 0; i < 3; ++i) {
        markers.push_back(temporary.path() / ("fired-" + std::to_string(i)));
        Node once = testing::once(now - 1s);
        Node shell = testing::step(NodeKind::shell,
                                   {{"command", NodeValue::text("echo fired >> " + markers.back().string())}});
        Automation automation = Automation::make("Once " + std::to_string(i), {once, shell},
                                                 {{{once.id, "fire"}, {shell.id, "start"}}}, now - 1min);
        automation.settled = now - 1min;
        automations.push_back(std::move(automation));
    }
    std::filesystem::path data = folders().pluginData("automations");
    std::filesystem::create_directories(data);
    base::writeFileAtomically(data / "automations.json", *base::writeJson(encode(automations)));

    // Killed as soon as every run's command has run.
    base::ChildProcess first = startVexo();
    ASSERT_TRUE(within([&] {
        return std::all_of(markers.begin(), markers.end(), [](const auto& file) { return std::filesystem::exists(file); });
    }));
    ASSERT_TRUE(first.signal(SIGKILL));
    ASSERT_TRUE(first.waitFor(60s));
    EXPECT_EQ(logged("run"), 3u);

    // Started again, it schedules with what is on disk: nothing is due.
    base::ChildProcess second = startVexo();
    ASSERT_TRUE(within([&] { return logged("plugin.activated") == 2; }));
    EXPECT_EQ(logged("run"), 3u);
    ASSERT_TRUE(second.signal(SIGTERM));
    ASSERT_TRUE(second.waitFor(60s));
    for (const std::filesystem::path& marker : markers) EXPECT_EQ(vexo::testing::fileLines(marker).size(), 1u) << marker;
}

}  // namespace
}  // namespace vexo::clockwork
