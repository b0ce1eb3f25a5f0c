// The thread tools as one-shot `vexo call` runs on a data folder in memory, where the Claude scan,
// the Codex and Copilot reads and the host's project listing finish in any order against the
// call: every answer is complete however the race falls. Thirty rounds, in six batches of five
// that run as tests of their own, side by side, so none outlasts the suite's time limit on a slow machine.

#include "VexoCommandFixture.h"

#include "Base/JsonParser.h"
#include "TestSupport/FakeAgents.h"
#include "TestSupport/TestMounts.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

namespace vexo::host {
namespace {

namespace fs = std::filesystem;

class OneShotThreads : public testing::VexoCommand, public ::testing::WithParamInterface<int> {
protected:
    // What one worker's runs use alone: a data folder, the agents' homes, and two projects under
    // the pattern of the data folder's settings, "app" holding a thread of each agent.
    struct World {
        fs::path data, claude, app, lib;
        base::Environment environment;
        std::string claudeThread = "5f0c2a9e-1111-4222-8333-944445555666";
        std::string codexThread, copilotThread;
    };

    World makeWorld(const fs::path& root) {
        World world;
        world.data = root / "data";
        world.claude = root / "claude";
        const fs::path code = root / "code";
        for (const char* project : {"app", "lib"}) fs::create_directories(code / project / ".git");
        world.app = fs::canonical(code / "app");
        world.lib = fs::canonical(code / "lib");
        fs::create_directories(world.data / "Settings");
        base::writeFileAtomically(world.data / "Settings" / "vexo.json",
                                  R"({"vexo.projects.patterns":")" + fs::canonical(code).string() + "/*\"}");

        world.environment = environment();
        for (const char* folder : {"home", "codex", "copilot", "state"}) fs::create_directories(root / folder);
        world.environment["HOME"] = (root / "home").string();
        world.environment["CODEX_HOME"] = (root / "codex").string();
        world.environment["COPILOT_HOME"] = (root / "copilot").string();
        world.environment["CLAUDE_CONFIG_DIR"] = world.claude.string();
        world.environment["XDG_STATE_HOME"] = (root / "state").string();
        world.environment["PATH"] = bin_.string() + ":" + world.environment["PATH"];
        // The leak check at each exit would add most of a second to every run; the sanitizers stay on.
        world.environment["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";

        transcriptIn(world.claude, world.app, world.claudeThread, "Make the build faster", "Faster builds");
        // The fake CLIs answer their opening prompt, write their files as the real ones do, and end
        // with their input. (Copilot's runs without a person, "--prompt", are no threads to list.)
        EXPECT_EQ(agent(world, {"codex", "fix the tests"}), 0);
        EXPECT_EQ(agent(world, {"copilot", "--interactive", "write the docs"}), 0);
        world.codexThread = recorded(root / "codex/fake-codex/invocations.jsonl", "threadId");
        world.copilotThread = recorded(root / "copilot/fake-copilot/invocations.jsonl", "sessionId");
        return world;
    }

    std::optional<int> agent(const World& world, std::vector<std::string> words) {
        const std::string program = (bin_ / words.front()).string();
        words.erase(words.begin());
        base::RunRequest request;
        request.command = {program, std::move(words), world.app.string(), world.environment};
        request.timeout = std::chrono::seconds(60);
        return base::runProcess(request).status;
    }

    static std::string recorded(const fs::path& invocations, std::string_view key) {
        std::vector<std::string> lines = vexo::testing::fileLines(invocations);
        if (lines.empty()) return {};
        return testing::field(base::parseJson(lines.back()), key);
    }

    const fs::path bin_ = vexo::testing::linkFakeAgents(temporary.path() / "bin");
};

TEST_P(OneShotThreads, EveryToolAnswersFromEverySourceItReads) {
    addPlugins({"libStrands.so", "libQuillbridge.so", "libWingman.so"});
    // A tmpfs of the test's own, else /dev/shm, else the temporary folder: files in memory are
    // written and listed fastest, which is where a call outran its sources.
    vexo::testing::TestMounts mounts;
    fs::path memory = temporary.path() / "memory";
    if (mounts.small(memory, std::size_t{512} << 20)) {
        std::error_code error;
        memory = fs::exists("/dev/shm", error) ? fs::path("/dev/shm") / ("vexo-one-shot-" + std::to_string(::getpid()))
                                               : temporary.path() / "memory";
    }
    constexpr int runs = 5;
    const int workers = 4;
    std::vector<World> worlds;
    for (int i = 0; i < workers; ++i) worlds.push_back(makeWorld(memory / ("world" + std::to_string(i))));
    for (const World& world : worlds) {
        ASSERT_FALSE(world.codexThread.empty());
        ASSERT_FALSE(world.copilotThread.empty());
    }

    auto call = [&](const World& world, std::vector<std::string> words) {
        words.insert(words.begin(), {"call"});
        return vexoWith(world.data, std::move(words), world.environment, std::chrono::seconds(120));
    };
    struct Check {
        std::vector<std::string> words;
        int status;
        std::vector<std::string> expected;  // each found in the output (or the error text)
    };
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> running;
    for (int worker = 0; worker < workers; ++worker)
        running.emplace_back([&, worker] {
            const World& world = worlds[static_cast<std::size_t>(worker)];
            const std::string app = world.app.string(), lib = world.lib.string();
            for (int run = worker; run < runs; run += workers) {
                // The Claude thread goes back and forth between the two projects; the others stay in "app".
                const bool toLib = (run / workers) % 2 == 0;
                std::vector<std::string> inApp{"fix the tests\t[codex]", "write the docs\t[copilot]"};
                if (toLib) inApp.push_back("Faster builds");
                const std::string target = toLib ? lib : app;
                const std::string listed = R"({"project":")" + app + "\"}";
                auto thread = [](const std::string& id) { return R"({"thread":")" + id + "\"}"; };
                auto move = [&](const std::string& id) {
                    return R"({"thread":")" + id + R"(","project":")" + target + "\"}";
                };
                for (const Check& check : {
                         Check{{"list_threads", "--session", "s1", "--args", listed}, 0, inApp},
                         Check{{"read_thread", "--session", "s1", "--args", thread(world.claudeThread)},
                               0,
                               {"USER: Make the build faster"}},
                         Check{{"read_thread", "--session", "s1", "--args", thread(world.codexThread)},
                               0,
                               {"AGENT: Echo: fix the tests"}},
                         Check{{"read_thread", "--session", "s1", "--args", thread(world.copilotThread)},
                               0,
                               {"AGENT: Echo: write the docs"}},
                         // Moved; a one-shot run has no engine to resume its session with.
                         Check{{"move_thread", "--session", "s1", "--args", move(world.claudeThread)},
                               1,
                               {"Moved, but its session didn't resume in " + target + ":"}},
                         Check{{"move_thread", "--session", "s1", "--args", move(world.codexThread)},
                               1,
                               {"Only Claude Code threads can move for now"}},
                     }) {
                    base::RunResult result = call(world, check.words);
                    const std::string text = result.outputText() + result.errorText();
                    bool complete = result.status == check.status &&
                                    std::ranges::all_of(check.expected, [&](const std::string& part) {
                                        return text.find(part) != std::string::npos;
                                    });
                    if (complete) continue;
                    std::lock_guard lock(mutex);
                    failures.push_back("batch " + std::to_string(GetParam()) + ", run " + std::to_string(run) + ", " +
                                       check.words[0] + " " + check.words.back() + ": status " +
                                       std::to_string(result.status.value_or(-1)) + ": " + text);
                }
            }
        });
    for (std::thread& thread : running) thread.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " incomplete answers; the first: " << failures.front();
    std::error_code ignored;
    if (memory.string().starts_with("/dev/shm/")) fs::remove_all(memory, ignored);
}

// A suite of its own for each batch: the suite runner makes one test of each suite, so the batches run side by side.
INSTANTIATE_TEST_SUITE_P(Batch1, OneShotThreads, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Batch2, OneShotThreads, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Batch3, OneShotThreads, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Batch4, OneShotThreads, ::testing::Values(3));
INSTANTIATE_TEST_SUITE_P(Batch5, OneShotThreads, ::testing::Values(4));
INSTANTIATE_TEST_SUITE_P(Batch6, OneShotThreads, ::testing::Values(5));

}  // namespace
}  // namespace vexo::host
