// Launches run as the host's terminal runs them: the provider's command line in /bin/sh with the
// fake Codex CLI on PATH as "codex". Its records show every argument it got; the files it writes
// are the ones the store reads back: a new thread, its binding, its resume, its archiving.

#include "CodexCommand.h"
#include "CodexStore.h"

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonLines.h"
#include "Base/Process.h"
#include "Kit/URL.h"

#include "TestSupport/FakeAgents.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::quillbridge {
namespace {

using Words = std::vector<std::string>;

// Runs the provider's command lines through a real shell and checks both ends: the arguments the
// fake received, and what the store reads back from the files it wrote. launch prepares the link,
// builds the command from the request, the link's URL and the home, waits for the run to finish,
// and returns the newest record of the fake's log. Store and fake share one home, so a thread made
// by a launch can be listed, bound, resumed and archived through the store. State lasts as long as
// the fixture, so launching again under the same session name continues the earlier thread.
struct FakeCodexFixture {
    testing::ScratchFolder folder;
    std::filesystem::path bin = testing::linkFakeAgents(folder / "bin");
    std::filesystem::path home = folder / "codex";
    std::filesystem::path app = folder.folder("my app");
    CodexStore store{home, folder / "Application Support/VEXO/Codex"};

    // Runs the launch of the session as the host would; the fake's record of it.
    base::Json launch(const AgentRequest& request) {
        // The command is built with the link's URL, so the link is written first.
        store.prepare(request.thread.rawValue, request.folder);
        AgentProgram program = quillbridge::program(request, "codex", store.linkURL(request.thread.rawValue), home);
        base::Environment environment = base::inheritedEnvironment();
        // The fake's folder comes first, so "codex" resolves to it even on a machine with a real
        // one installed; the system folders remain for the tools the command line uses.
        environment["PATH"] = bin.string() + ":/usr/bin:/bin";
        environment["CODEX_HOME"] = home.string();
        // The inherited value names the test's own directory, while the command runs in the
        // request's folder.
        environment.erase("PWD");
        base::RunRequest run;
        // The command is one string that the shell must split and unquote. The spaces in "my app"
        // and "Application Support" and the apostrophe in "don't stop" would break it if the
        // provider quoted them wrongly.
        run.command = {"/bin/sh", {"-c", program.command}, request.folder, environment};
        run.timeout = std::chrono::seconds(60);
        base::RunResult result = base::runProcess(run);
        EXPECT_EQ(result.status, 0) << std::string(result.error.begin(), result.error.end());
        return records().back();
    }

    // The log is read afresh on each call, so it also shows runs started by the store, such as
    // archiving.
    std::vector<base::Json> records() const {
        std::string text = base::readTextFile(home / "fake-codex/invocations.jsonl");
        std::vector<base::Json> out;
        base::JsonLineReader lines(text);
        while (lines.next()) out.push_back(lines.parse());
        return out;
    }
};

// A missing key or a value that is not an array gives an empty list; the elements of an array must
// be strings.
Words wordsOf(const base::Json& record, std::string_view key) {
    Words words;
    if (const base::Json* array = record.find(key); array && array->asArray())
        for (const base::Json& word : *array->asArray()) words.push_back(*word.asString());
    return words;
}

// The marker keeps a missing or non-string value apart from an empty string in a comparison.
std::string textOf(const base::Json& record, std::string_view key) {
    const base::Json* value = record.find(key);
    return value && value->asString() ? *value->asString() : "<none>";
}

TEST(CodexLaunch, ANewThreadIsBoundAfterItsFirstRunAndResumedAfterwards) {
    FakeCodexFixture f;
    AgentRequest request(SessionID("s1"), f.app.string(), "don't stop", std::nullopt);
    request.mcp = URL("http://127.0.0.1:4100/mcp/s1");
    base::Json first = f.launch(request);
    EXPECT_EQ(textOf(first, "command"), "new");
    EXPECT_EQ(textOf(first, "cwd"), f.app.string());
    // The session's URL arrives as a configuration override, its quotes intact after the shell.
    // The "--" ends the options, so a prompt that starts with a dash is still taken as a prompt.
    EXPECT_EQ(wordsOf(first, "arguments"),
              (Words{"--no-daemon", "-c", "mcp_servers.vexo.url=\"http://127.0.0.1:4100/mcp/s1\"", "--", "don't stop"}));

    ASSERT_TRUE(f.store.relevant({(f.home / "state_5.sqlite").string()}));
    std::vector<AgentThread> threads = f.store.list(Date(), 10);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].id.rawValue, "s1");
    EXPECT_EQ(threads[0].folder, f.app.string());
    EXPECT_EQ(threads[0].firstPrompt, "don't stop");
    EXPECT_EQ(threads[0].lastPrompt, "don't stop");
    // The thread's id comes into being during the run, so the test learns it from the record and
    // then expects the link to hold the same one.
    std::string thread = textOf(first, "threadId");
    EXPECT_EQ(f.store.readLink("s1")->thread, thread);
    EXPECT_EQ(f.store.lastReply("s1"), "Echo: don't stop");
    EXPECT_EQ(f.store.activity("s1"), SessionActivity::idle());

    // The request keeps its session name and only the prompt changes. As the link now has a
    // thread, the same call yields a resume command with that thread's id ahead of the options.
    request.prompt = "again";
    base::Json second = f.launch(request);
    EXPECT_EQ(textOf(second, "command"), "resume");
    EXPECT_EQ(textOf(second, "threadId"), thread);
    EXPECT_EQ(wordsOf(second, "arguments"),
              (Words{"resume", thread, "--no-daemon", "-c", "mcp_servers.vexo.url=\"http://127.0.0.1:4100/mcp/s1\"",
                     "--", "again"}));
    EXPECT_EQ(f.store.lastReply("s1"), "Echo: again");

    EXPECT_EQ(f.store.remove("s1", (f.bin / "codex").string()), 0);
    EXPECT_EQ(wordsOf(f.records().back(), "arguments"), (Words{"archive", "--", thread}));
    // The list is empty at once, with no change reported after the removal.
    EXPECT_TRUE(f.store.list(Date(), 10).empty());
    EXPECT_EQ(f.store.remove("no-such-thread", (f.bin / "codex").string()), 1);  // the CLI says so
}

TEST(CodexLaunch, PermissionModesReachTheCLI) {
    struct Case {
        std::optional<std::string> mode;
        Words options;
    };
    // Three modes turn into options. "default", "dontAsk" and no mode at all add nothing, which
    // leaves the choice to the CLI's own settings.
    const std::vector<Case> cases{
        {"bypassPermissions", {"--dangerously-bypass-approvals-and-sandbox"}},
        {"acceptEdits", {"--sandbox", "workspace-write", "--ask-for-approval", "on-request"}},
        {"plan", {"--sandbox", "read-only", "--ask-for-approval", "on-request"}},
        {"default", {}},
        {std::nullopt, {}},
        {"dontAsk", {}},
    };
    FakeCodexFixture f;
    int session = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.value_or("(none)"));
        // Each case gets its own session, "m1" to "m6", so that every launch starts a new thread
        // and none resumes an earlier one.
        AgentRequest request(SessionID("m" + std::to_string(++session)), f.app.string(), std::nullopt, "o3");
        request.permissionMode = c.mode;
        request.instructions = "Use the vexo tools.";
        base::Json record = f.launch(request);
        // The order is fixed: the constant flag, the permission options, the model, the
        // instructions. There is no prompt, so no "--" follows.
        Words expected{"--no-daemon"};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        expected.insert(expected.end(), {"-m", "o3", "-c", "developer_instructions=\"Use the vexo tools.\""});
        EXPECT_EQ(wordsOf(record, "arguments"), expected);
        EXPECT_EQ(textOf(record, "model"), "o3");
    }
}

}  // namespace
}  // namespace vexo::quillbridge
