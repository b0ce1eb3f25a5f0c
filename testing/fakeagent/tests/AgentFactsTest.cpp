// Tests of what every fake agent tells about itself: its version, and in its record of a start the
// first line of its global instructions and the PATH it was given.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Base/FileIO.h"
#include "Base/JsonLines.h"
#include "Base/Process.h"
#include "TestSupport/ScratchFolder.h"

namespace vexo::fakeagent {
namespace {

namespace fs = std::filesystem;

// Runs the three fake agents as child processes and checks the facts they share, with one table
// row for each agent so that the same test body serves them all. runAgent() starts a program with
// its home moved to a scratch folder and a marked PATH, and lastRecord() then reads what that
// start left in the home.
struct Agent {
    const char* program;
    const char* homeVariable;
    const char* instructionsFile;  // in the home
    const char* records;           // in the home
    std::vector<std::string> oneTurn;  // arguments of a start that ends with its input
    const char* versionWord;
};

// The program paths are macros that have to be defined when the test is compiled. An empty
// argument list means that the empty input alone ends the start; the third agent is given a prompt
// as an argument instead.
const Agent agents[] = {
    {FAKE_CLAUDE_PATH, "CLAUDE_CONFIG_DIR", "CLAUDE.md", "fake-claude/invocations.jsonl", {}, "2.0.14"},
    {FAKE_CODEX_PATH, "CODEX_HOME", "AGENTS.md", "fake-codex/invocations.jsonl", {}, "codex-cli"},
    {FAKE_COPILOT_PATH, "COPILOT_HOME", "copilot-instructions.md", "fake-copilot/invocations.jsonl", {"-p", "hi"},
     "0.0.339"},
};

// The input is an empty byte list, so the agent meets the end of its input at once, and the
// timeout bounds an agent that does not stop.
base::RunResult runAgent(const Agent& agent, const fs::path& home, std::vector<std::string> arguments,
                         const fs::path& work) {
    base::Environment environment = base::inheritedEnvironment();
    environment[agent.homeVariable] = home.string();
    // The marker folder goes in front and the inherited PATH stays behind it, so programs are
    // still found.
    environment["PATH"] = "/opt/agent-tools/bin:" + environment["PATH"];
    return base::runProcess({.command = {.executable = agent.program,
                                         .arguments = std::move(arguments),
                                         .directory = work.string(),
                                         .environment = environment},
                             .input = std::vector<std::uint8_t>{},
                             .timeout = std::chrono::seconds(20)});
}

// Each start adds a line to the file, so the last one belongs to the latest run. A file without
// lines gives a default Json.
base::Json lastRecord(const fs::path& file) {
    std::string text = base::readTextFile(file);
    base::JsonLineReader lines(text);
    base::Json last;
    while (lines.next()) last = lines.parse();
    return last;
}

TEST(AgentFacts, VersionIsAWordFollowedByMoreText) {
    // One folder can serve every agent here, as a version question should leave no record in it.
    vexo::testing::ScratchFolder folder;
    for (const Agent& agent : agents) {
        SCOPED_TRACE(agent.program);
        base::RunResult run = runAgent(agent, folder.path(), {"--version"}, folder.path());
        EXPECT_EQ(run.status, 0);
        const std::string output = run.outputText();
        const std::size_t word = std::string_view(agent.versionWord).size();
        EXPECT_TRUE(output.starts_with(agent.versionWord)) << output;
        // Makes the index below valid and asks for text after the separator: "2.0.14" has 6
        // characters, so the output needs at least 9.
        ASSERT_GT(output.size(), word + 2) << output;
        EXPECT_TRUE(output[word] == ' ' || output[word] == '\n') << output;  // a word, then more text
        EXPECT_FALSE(fs::exists(folder / agent.records));  // a version question is no start
    }
}

TEST(AgentFacts, AStartRecordsTheFirstLineOfTheGlobalInstructionsAndThePath) {
    for (const Agent& agent : agents) {
        SCOPED_TRACE(agent.program);
        vexo::testing::ScratchFolder home;
        // The first line ends in CRLF and the expected value has no carriage return, so the agent
        // must cut both characters.
        base::writeFileAtomically(home / agent.instructionsFile, std::string_view("# Team rules\r\nUse tabs.\n"));
        ASSERT_EQ(runAgent(agent, home.path(), agent.oneTurn, home.path()).status, 0);
        base::Json record = lastRecord(home / agent.records);
        ASSERT_TRUE(record.find("instructions"));
        EXPECT_EQ(*record.find("instructions")->asString(), "# Team rules");
        const base::Json* environment = record.find("environment");
        const base::Json* pathValue = environment ? environment->find("PATH") : nullptr;
        const std::string* path = pathValue ? pathValue->asString() : nullptr;
        ASSERT_TRUE(path);
        EXPECT_TRUE(path->starts_with("/opt/agent-tools/bin:")) << *path;

        // A second start in the same home, now without instructions: its record must lack the key
        // altogether, not hold an empty string.
        fs::remove(home / agent.instructionsFile);
        ASSERT_EQ(runAgent(agent, home.path(), agent.oneTurn, home.path()).status, 0);
        EXPECT_EQ(lastRecord(home / agent.records).find("instructions"), nullptr);
    }
}

}  // namespace
}  // namespace vexo::fakeagent
