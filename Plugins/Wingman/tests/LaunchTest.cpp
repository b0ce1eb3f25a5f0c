// Launches run as the host's terminal runs them: the provider's command line in /bin/sh, with its
// environment, and the fake Copilot CLI on PATH as "copilot". Its records show every argument,
// COPILOT_ALLOW_ALL and the instruction files it found; the session files it writes are the ones
// the store reads back.

#include "CopilotCommand.h"
#include "CopilotStore.h"

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonLines.h"
#include "Base/Process.h"
#include "Kit/URL.h"

#include "TestSupport/FakeAgents.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::wingman {
namespace {

using Words = std::vector<std::string>;

// Launches a fake CLI through the real command builder and shell, then checks both ends: the
// record of what the program received and the session the store reads from the files it wrote.
// launch prepares the instructions folder, builds the program and passes it to run, which executes
// it and returns the newest record. The fixture's home and app folder are shared by its runs, so a
// second launch with the same id finds the first one's session. The helpers wordsOf and textOf
// read records without failing on absent members.
constexpr const char* launchedID = "0a1b2c3d-0000-4000-8000-0000000000b1";

// Members are built in order, and the later ones use `folder`. The spaces in "my app" and
// "Application Support" make unquoted paths fail.
struct FakeCopilotFixture {
    testing::ScratchFolder folder;
    std::filesystem::path bin = testing::linkFakeAgents(folder / "bin");
    std::filesystem::path home = folder / "copilot";
    std::filesystem::path app = folder.folder("my app");
    CopilotStore store{home, folder / "Application Support/VEXO/Copilot"};

    base::Environment environment() const {
        base::Environment environment = base::inheritedEnvironment();
        environment["PATH"] = bin.string() + ":/usr/bin:/bin";
        environment["COPILOT_HOME"] = home.string();
        // Values set in the developer's own shell would otherwise reach the program and hide
        // whether the launch set them itself.
        environment.erase("COPILOT_ALLOW_ALL");
        environment.erase("COPILOT_CUSTOM_INSTRUCTIONS_DIRS");
        // The inherited PWD names the folder the tests run in, not the app folder that the command
        // is started in.
        environment.erase("PWD");
        return environment;
    }

    // Runs `command` in /bin/sh in the app folder with the variables added; the fake's record.
    base::Json run(const std::string& command, const std::map<std::string, std::string>& variables = {}) {
        base::Environment all = environment();
        // Added after the cleanup, so a variable from the launch wins over an inherited one of the
        // same name.
        for (const auto& [name, value] : variables) all[name] = value;
        base::RunRequest run;
        run.command = {"/bin/sh", {"-c", command}, app.string(), all};
        run.timeout = std::chrono::seconds(60);
        base::RunResult result = base::runProcess(run);
        EXPECT_EQ(result.status, 0) << std::string(result.error.begin(), result.error.end());
        std::string text = base::readTextFile(home / "fake-copilot/invocations.jsonl");
        base::JsonLineReader lines(text);
        // Launches from one fixture add to the same file, so the last line is the record of the
        // run that just ended.
        base::Json last;
        while (lines.next()) last = lines.parse();
        return last;
    }

    // The launch of the request as the provider builds it.
    base::Json launch(const AgentRequest& request) {
        std::optional<std::filesystem::path> instructions;
        // Without instructions in the request no folder is prepared, and the program is built with
        // none.
        if (request.instructions) instructions = store.instructionsFolder(request.thread.rawValue, *request.instructions);
        AgentProgram program = wingman::program(request, "copilot", instructions);
        return run(program.command, program.environment);
    }
};

// An absent array gives no words, and an item that is not text becomes "?", so it fails the
// comparison instead of vanishing from it.
Words wordsOf(const base::Json& record, std::string_view key) {
    Words words;
    if (const base::Json* array = record.find(key); array && array->asArray())
        for (const base::Json& word : *array->asArray()) words.push_back(word.asString() ? *word.asString() : "?");
    return words;
}

std::string textOf(const base::Json& record, std::string_view key) {
    const base::Json* value = record.find(key);
    return value && value->asString() ? *value->asString() : "<none>";
}

TEST(CopilotLaunch, ASessionIsListedWithItsPromptAndResumedUnderItsId) {
    FakeCopilotFixture f;
    AgentRequest request(SessionID(launchedID), f.app.string(), "it's late", std::nullopt);
    request.mcp = URL("http://127.0.0.1:4100/mcp/s1");
    request.mcpConfig = "/data/Agents/s1.mcp.json";
    request.instructions = "Use the vexo tools.";
    base::Json first = f.launch(request);
    const std::string mcp = "@/data/Agents/s1.mcp.json";
    EXPECT_EQ(wordsOf(first, "arguments"), (Words{"--session-id", launchedID, "--additional-mcp-config", mcp,
                                                  "--allow-all-mcp-server-instructions", "--interactive=it's late"}));
    EXPECT_EQ(first.find("resumed")->asBool(), false);
    // The variable must be absent for an ordinary launch, not merely empty.
    EXPECT_EQ(textOf(first, "allowAll"), "<none>");
    const base::Json* files = first.find("instructionFiles");
    // Exactly one file must be found: the one written by launch for this session, with its header
    // and a closing line end.
    ASSERT_TRUE(files && files->asArray() && files->asArray()->size() == 1u);
    EXPECT_EQ(textOf((*files->asArray())[0], "text"), "---\napplyTo: \"**\"\n---\n\nUse the vexo tools.\n");

    std::vector<AgentThread> threads = f.store.list(Date(), 10);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].id.rawValue, launchedID);
    EXPECT_EQ(threads[0].title, "it's late");
    EXPECT_EQ(threads[0].folder, f.app.string());
    EXPECT_EQ(threads[0].firstPrompt, "it's late");
    EXPECT_EQ(threads[0].running, std::nullopt);  // its lock went with it
    EXPECT_EQ(f.store.lastReply(launchedID), "Echo: it's late");
    EXPECT_EQ(f.store.activity(launchedID), SessionActivity::idle());

    // The same request with a new prompt: the id is unchanged, so the program must resume the
    // session and not start another.
    request.prompt = "and now";
    base::Json second = f.launch(request);
    EXPECT_EQ(second.find("resumed")->asBool(), true);
    // The rows listed after the first launch are cached; without this the old last prompt would be
    // returned.
    f.store.invalidate();
    threads = f.store.list(Date(), 10);
    ASSERT_EQ(threads.size(), 1u);
    // The first prompt must survive the second launch, while the last prompt and the reply move
    // on.
    EXPECT_EQ(threads[0].firstPrompt, "it's late");
    EXPECT_EQ(threads[0].lastPrompt, "and now");
    EXPECT_EQ(f.store.lastReply(launchedID), "Echo: and now");
}

TEST(CopilotLaunch, PermissionModesReachTheCLI) {
    struct Case {
        std::optional<std::string> mode;
        Words options;
        std::string allowAll;
    };
    const std::vector<Case> cases{
        {"bypassPermissions", {"--yolo"}, "true"},
        {"acceptEdits", {"--allow-tool=write"}, "<none>"},
        {"plan", {"--plan"}, "<none>"},
        {"default", {}, "<none>"},
        {std::nullopt, {}, "<none>"},
        {"dontAsk", {}, "<none>"},
    };
    FakeCopilotFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.value_or("(none)"));
        AgentRequest request(SessionID(launchedID), f.app.string(), std::nullopt, "gpt-5");
        request.permissionMode = c.mode;
        base::Json record = f.launch(request);
        Words expected{"--session-id", launchedID};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        // The model follows the mode's options. The request has no prompt, so no --interactive
        // word is expected after it.
        expected.insert(expected.end(), {"--model", "gpt-5"});
        EXPECT_EQ(wordsOf(record, "arguments"), expected);
        EXPECT_EQ(textOf(record, "allowAll"), c.allowAll);
    }
}

TEST(CopilotLaunch, NonInteractiveRunsAreNotListed) {
    FakeCopilotFixture f;
    // Written by hand, because the launches built here are interactive ones; this run must leave a
    // session that the store then skips.
    f.run("copilot --session-id 0a1b2c3d-0000-4000-8000-0000000000c1 -p 'one shot'");
    // An ordinary launch in the same home, so the single row below shows that the first session
    // was left out and not that listing failed.
    f.run(wingman::program(AgentRequest(SessionID(launchedID), f.app.string(), "kept", std::nullopt), "copilot",
                           std::nullopt)
              .command);
    std::vector<AgentThread> threads = f.store.list(Date(), 10);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].id.rawValue, launchedID);
}

}  // namespace
}  // namespace vexo::wingman
