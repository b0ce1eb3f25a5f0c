// The `vexo` program itself, run as a real process on temporary folders.

#include "HostFixture.h"

#include "Base/Process.h"

#include <signal.h>

#include <chrono>
#include <thread>

namespace vexo::host {
namespace {

using testing::HostFixture;

// Runs the built program in child processes, so the inherited fixture supplies only folders and
// plug-in links here; no Host is started inside the test. Tests judge a run by its exit status,
// its output and the log file it leaves.
class VexoCommand : public HostFixture {
protected:
    VexoCommand() {
        std::filesystem::create_directories(temporary.path() / "run");
        // Owner-only access is what the XDG base directory convention demands of a runtime folder,
        // and create_directories alone would leave the mode to the umask.
        std::filesystem::permissions(temporary.path() / "run", std::filesystem::perms::owner_all);
    }

    // Puts the folder options ahead of the given arguments, runs the program to its end with a 20
    // s limit and returns status and output. Each call is a new process, so only what lies on disk
    // passes from one call to the next.
    base::RunResult vexo(std::vector<std::string> arguments) {
        std::vector<std::string> all{"--plugins", folders().plugins.string(), "--data", folders().data.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        base::RunRequest request;
        request.command = {(testing::outputFolder() / "vexo").string(), all, std::nullopt, environment()};
        request.timeout = std::chrono::seconds(20);
        return base::runProcess(request);
    }

    // Starts from the test's own environment and replaces the entries that decide where files go,
    // so a run does not touch the state of the person running the tests.
    base::Environment environment() const {
        base::Environment environment = base::inheritedEnvironment();
        environment["XDG_STATE_HOME"] = (temporary.path() / "state").string();
        // A running host links to the engine of its home and runs agents in its core session:
        // both stay in the temporary folder.
        environment["XDG_DATA_HOME"] = (temporary.path() / "share").string();
        environment["XDG_RUNTIME_DIR"] = (temporary.path() / "run").string();
        // Removed because a value inherited from the developer's shell would otherwise reach the
        // child.
        environment.erase("VEXO_HOME");
        return environment;
    }

    // Lies under the XDG_STATE_HOME set above, not at folders().log, so these tests call
    // logLines() with this path instead of using the fixture's log().
    std::filesystem::path logFile() const { return temporary.path() / "state" / "VEXO" / "dev-host.jsonl"; }
};

// One plug-in loads and the other is refused for its kit version, yet the command still succeeds:
// a refusal is reported in the listing and logged once.
TEST_F(VexoCommand, PluginsListsVersionsAndQualifiedContributions) {
    addPlugins({"libAllKindsTestPlugin.so", "libMinorAheadTestPlugin.so"});
    base::RunResult result = vexo({"plugins"});
    ASSERT_EQ(result.status, 0) << result.errorText();
    const std::string out = result.outputText();
    EXPECT_NE(out.find("allkindstestplugin 0.33.0 libAllKindsTestPlugin.so\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  mcpTools allkindstestplugin.mcpTool\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  timelineProviders allkindstestplugin.timelineProvider\n"), std::string::npos) << out;
    EXPECT_NE(out.find("minoraheadtestplugin 0.34.0 libMinorAheadTestPlugin.so: refused: built against kit 0.34.0"),
              std::string::npos)
        << out;
    EXPECT_EQ(testing::logLines(logFile(), "plugin.refused").size(), 1u);
}

// The names in the listing come from the plug-in's id, not its file: libWorkbench.so is listed as
// "projects", and each contribution is qualified with that id.
TEST_F(VexoCommand, PluginsListsTheProjectsPluginsContributions) {
    addPlugins({"libWorkbench.so"});
    base::RunResult result = vexo({"plugins"});
    ASSERT_EQ(result.status, 0) << result.errorText();
    const std::string out = result.outputText();
    for (const char* line : {"projects 0.33.0 libWorkbench.so\n", "  pages projects.projects\n", "  pages projects.project\n",
                             "  commands projects.showAll\n", "  commands projects.newProject\n",
                             "  settingsPanes projects.patterns\n", "  settingsPanes projects.shown\n",
                             "  searchProviders projects.files\n", "  timelineProviders projects.main\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// Separates the exit statuses: 0 for a result, 1 for an error from the tool itself, 2 when the
// command cannot make the call (unknown tool, arguments that are no object, no session).
TEST_F(VexoCommand, CallPrintsTheToolsTextOrItsErrorWithAFailingStatus) {
    addPlugins({"libAllKindsTestPlugin.so"});
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    for (const Case& c : {
             // The escaped slash in the JSON must come out as a plain one, which shows that the
             // arguments are parsed as JSON and the result is printed as text.
             Case{{"call", "mcpTool", "--session", "s1", "--args", R"({"text":"hello \/ world"})"}, 0, "hello / world\n", ""},
             Case{{"call", "mcpTool", "--session", "s1"}, 1, "", "text must be a string\n"},
             Case{{"call", "no_such_tool", "--session", "s1"}, 2, "", "vexo: no plug-in offers the tool \"no_such_tool\"\n"},
             Case{{"call", "mcpTool", "--session", "s1", "--args", "[1]"}, 2, "", "vexo: --args must be a JSON object\n"},
             Case{{"call", "mcpTool"}, 2, "", "vexo: call needs --session\n"},
         }) {
        SCOPED_TRACE(c.arguments[1]);
        base::RunResult result = vexo(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.outputText(), c.out);
        // Only the start of the error text is compared, so more may follow it; an empty
        // expectation accepts any error text, while the output above must match in full.
        EXPECT_TRUE(result.errorText().starts_with(c.err)) << result.errorText();
    }
}

TEST_F(VexoCommand, WhatOneRunStoresTheNextRunReads) {
    addPlugins({"libKeeperTestPlugin.so"});
    base::RunResult first = vexo({"call", "remember", "--session", "s", "--args", R"({"key":"colour","value":"teal"})"});
    ASSERT_EQ(first.status, 0) << first.errorText();
    EXPECT_EQ(first.outputText(), "remembered colour\n");

    base::RunResult second = vexo({"call", "recall", "--session", "s", "--args", R"({"key":"colour"})"});
    ASSERT_EQ(second.status, 0) << second.errorText();
    EXPECT_EQ(second.outputText(), "teal\n");
    // The count is kept across processes and includes the asking run: remember is the first,
    // recall the second, this one the third. Another run placed before this line would change the
    // number.
    EXPECT_EQ(vexo({"call", "activations", "--session", "s"}).outputText(), "3\n");
    EXPECT_EQ(vexo({"call", "recall", "--session", "s", "--args", R"({"key":"size"})"}).errorText(),
              "nothing is kept under size\n");
}

// Uses spawnProcess instead of vexo(), because without a command the program keeps running and the
// test must signal it meanwhile.
TEST_F(VexoCommand, RunsUntilSignalledAndUnloadsItsPlugins) {
    addPlugins({"libKeeperTestPlugin.so"});
    std::vector<std::string> arguments{"--plugins", folders().plugins.string(), "--data", folders().data.string()};
    base::ChildProcess child = base::spawnProcess({(testing::outputFolder() / "vexo").string(), arguments,
                                                   std::nullopt, environment()});
    // A real process: wait (at most 20 s) until it has activated its plug-in.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls the log, as the child offers no other sign here that it is ready. The deadline merely
    // ends the loop; the assertion after it reports a plug-in that was not activated.
    while (testing::logLines(logFile(), "plugin.activated").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(testing::logLines(logFile(), "plugin.activated").size(), 1u);
    ASSERT_TRUE(child.signal(SIGTERM));
    std::optional<base::ExitStatus> status = child.waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(status);
    // Code 0 shows that SIGTERM led to an orderly exit. The log is read only after the process has
    // ended, so the signal and unload events have been written by then.
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(testing::logLines(logFile(), "host.signal").size(), 1u);
    EXPECT_EQ(testing::logLines(logFile(), "plugin.unloaded").size(), 1u);
}

}  // namespace
}  // namespace vexo::host
