// Planning agent starts: the Claude Code agent's command line and files, plug-in providers'
// command lines, the launch contributors' additions, and the refusals.

#include "Host/AgentLaunch.h"

#include "Base/AgentKeys.h"
#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/Process.h"
#include "Base/TranscriptFolder.h"
#include "HostFixture.h"
#include "Kit/Process.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/LoopbackServer.h"

namespace vexo::host {
namespace {

using testing::ScratchFolder;

// Plans agent starts and compares the outcome: planLaunch takes a start, the registry and a
// context, and returns an argument vector, the launch with its environment, and files as pairs of
// path and content. Tests register contributors or providers first, since the plan is made from
// what the registry holds at that moment. Several tests ask AgentKeys for the session's key in the
// same home folder and expect the plan to hold the same one. Two tests go further and run the
// planned hook commands in a shell. launchProblem looks at a finished plan for what would stop it
// from starting.
Contribution::LaunchContributor contributor(std::string id, std::int64_t order, LaunchAdditions additions) {
    return {std::move(id), order, [additions](const LaunchInfo&) -> std::optional<LaunchAdditions> { return additions; }};
}

class AgentLaunchTest : public ::testing::Test {
protected:
    // Returns a new context by value, so a test can change one field without touching the next
    // plan. The agent files, the keys and the Claude configuration lie under the scratch folder,
    // away from the user's own.
    LaunchContext context() const {
        LaunchContext context;
        context.claudeProgram = "/opt/claude";
        context.enginePort = 4321;
        // This folder isn't created here; planning gives back paths and contents without needing
        // it.
        context.agentFiles = temporary.path() / "Agents";
        context.engineHome = temporary.path();
        context.environment = {{"PATH", "/usr/bin"}, {"CLAUDE_CONFIG_DIR", (temporary.path() / "claude").string()}};
        return context;
    }

    ScratchFolder temporary;
    ContributionRegistry registry;
    // Shaped as a UUID because the Claude agent refuses a thread whose id isn't a session id;
    // RefusalsAreSessionErrors tries one.
    const std::string id = "0f6c2f6e-8d4c-4d56-9c3e-0b1f0c7a9e21";
};

TEST_F(AgentLaunchTest, ClaudeRunsDirectlyWithItsFilesAndTheContributorsAdditions) {
    // Registered first but with order 2, so "First." coming before "Second." shows that the order
    // number decides.
    rt::Off later = registry.add(contributor("b.later", 2, {.instructions = "Second.", .arguments = {"--verbose"}}), "b");
    rt::Off first = registry.add(contributor("a.first", 1, {.instructions = "First.", .environment = {{"LANE", "1"}},
                                                             .path = {"/opt/lane"}, .folder = "/work/lane"}),
                                 "a");
    // Order 0 puts this one ahead of the others. As it gives nothing, it must leave no blank
    // paragraph in the instructions and not count as the first folder.
    rt::Off empty = registry.add(contributor("c.none", 0, {}), "c");
    // The prompt begins with a dash and holds an apostrophe, to test both the end of the options
    // and the quoting.
    AgentStart start{.agent = "claude", .thread = id, .folder = "/work/app", .prompt = "-x it's done",
                     .model = "opus", .permissionMode = "plan"};
    LaunchPlan plan = planLaunch(start, registry, context());
    const std::string files = (temporary.path() / "Agents").string();
    // Instructions are joined by an empty line into one argument. Contributed arguments come
    // before "--", and the prompt after it, so that "-x" is read as text and not as an option.
    EXPECT_EQ(plan.argv, (std::vector<std::string>{"/opt/claude", "--session-id", id, "--mcp-config",
                                                   files + "/" + id + ".mcp.json", "--settings",
                                                   files + "/" + id + ".settings.json", "--model", "opus", "--permission-mode",
                                                   "plan", "--append-system-prompt", "First.\n\nSecond.", "--verbose", "--",
                                                   "-x it's done"}));
    EXPECT_EQ(plan.launch.id, SessionID(id));
    EXPECT_EQ(plan.launch.workingDirectory, "/work/lane") << "the first folder given wins";
    EXPECT_EQ(plan.launch.agent, "claude");
    EXPECT_EQ(plan.launch.environment.at("VEXO_SESSION"), id);
    EXPECT_EQ(plan.launch.environment.at("CLAUDE_CONFIG_DIR"), (temporary.path() / "claude").string());
    EXPECT_EQ(plan.launch.environment.at("LANE"), "1");
    // The contributed folder goes in front of the inherited PATH, so its programs are found first.
    EXPECT_EQ(plan.launch.environment.at("PATH"), "/opt/lane:/usr/bin");
    // The command line reads back as the argument vector.
    EXPECT_NE(plan.launch.command.find("'First.\n\nSecond.' --verbose -- '-x it'\\''s done'"), std::string::npos)
        << plan.launch.command;

    // Asking again for the same id gives the key already kept in the home folder, which is why it
    // can be compared with the plan's.
    const std::string key = base::AgentKeys(base::AgentKeys::fileIn(temporary.path())).keyFor(id);
    // The settings come last of the three, and other tests rely on that by taking the last file.
    ASSERT_EQ(plan.files.size(), 3u);
    EXPECT_EQ(plan.files[0].first, files + "/" + id + ".mcp.json");
    base::Json mcp = base::parseJson(plan.files[0].second);
    const base::Json& server = *mcp.find("mcpServers")->find("vexo");
    EXPECT_EQ(server.stringAt("type"), "http");
    EXPECT_EQ(server.stringAt("url"), "http://127.0.0.1:4321/mcp/" + id);
    EXPECT_EQ(server.find("headers")->stringAt("Authorization"), "Bearer " + key);
    EXPECT_EQ(plan.files[1].first, files + "/" + id + ".hook.curl");
    // curl reads its options from this file, one to a line, with the values in double quotes.
    EXPECT_EQ(plan.files[1].second,
              "url = \"http://127.0.0.1:4321/load/hook/" + id + "\"\nheader = \"Authorization: Bearer " + key + "\"\n");
    EXPECT_EQ(plan.files[2].first, files + "/" + id + ".settings.json");
    base::Json hook = base::parseJson(plan.files[2].second);
    // Entry 0 is the hook that asks the engine. With a core program set, the status hook for this
    // event follows as entry 1.
    const base::Json& entry = (*hook.find("hooks")->find("PreToolUse")->asArray())[0];
    EXPECT_EQ(*entry.find("matcher")->asString(), "Agent|Task|Workflow");
    // -K names the file with the URL and the header, -f turns an HTTP error into a failing exit
    // status, and -m 2 gives up after two seconds.
    EXPECT_EQ(*(*entry.find("hooks")->asArray())[0].find("command")->asString(),
              "curl -sf -m 2 -K " + shellQuote(files + "/" + id + ".hook.curl"));
}

// The key lets the agent in, so it goes only where no other user of the computer reads it: into
// private files and the agent's environment, never a command line (the agent's, the hook's, or the
// shell's that runs a provider's program).
TEST_F(AgentLaunchTest, TheSessionsKeyIsOnNoCommandLine) {
    const std::string key = base::AgentKeys(base::AgentKeys::fileIn(temporary.path())).keyFor(id);
    Contribution::AgentProvider copilot;
    copilot.id = "w.copilot";
    copilot.name = "copilot";
    copilot.title = "Copilot";
    // The provider is handed both the path of the configuration file and the key itself. It names
    // the file on its command line and puts the key into the environment.
    copilot.command = [](const AgentRequest& request) {
        return AgentProgram{"copilot --additional-mcp-config @" + shellQuote(request.mcpConfig->string()),
                            {{"VEXO_MCP_KEY", *request.mcpKey}}};
    };
    rt::Off provider = registry.add(copilot, "w");
    // The two agents take different routes: Claude's command line is built by the planner, the
    // other's by the provider above.
    for (const char* agent : {"claude", "copilot"}) {
        SCOPED_TRACE(agent);
        LaunchPlan plan = planLaunch(AgentStart{.agent = agent, .thread = id, .folder = "/work/app"}, registry, context());
        for (const std::string& word : plan.argv) EXPECT_EQ(word.find(key), std::string::npos) << word;
        // The command text is checked as well as the vector, since the launch carries both.
        EXPECT_EQ(plan.launch.command.find(key), std::string::npos);
        // Guards against an empty success: if the key were in no file either, the checks above
        // would pass without showing anything.
        bool inAFile = false;
        for (const auto& [path, content] : plan.files) {
            inAFile = inAFile || content.find(key) != std::string::npos;
            // For "<id>.settings.json" the extension is ".json" and the stem "<id>.settings" has
            // the extension ".settings". The MCP file gives ".mcp" here and may hold the key.
            if (path.extension() == ".json" && path.stem().extension() == ".settings") {
                EXPECT_EQ(content.find(key), std::string::npos) << "the settings hold commands, not keys";
            }
        }
        EXPECT_TRUE(inAFile);
    }
}

// The pre-tool-use hook, run as Claude Code runs it, asks the engine with the session's key: curl
// takes the URL and the header from the hook's own file.
TEST_F(AgentLaunchTest, TheHookAsksTheEngineWithTheSessionsKey) {
    vexo::testing::LoopbackServer engine;
    engine.answer({.body = "{}"});
    LaunchContext withEngine = context();
    // The port of the running server replaces the made-up one, so the hook's request really
    // arrives.
    withEngine.enginePort = engine.port();
    // Quotes, spaces and a dollar sign in the path show that it reaches curl unchanged through the
    // shell.
    withEngine.agentFiles = temporary.path() / "Agent \"files\" $x";
    LaunchPlan plan = planLaunch(AgentStart{.agent = "claude", .thread = id, .folder = "/work/app"}, registry, withEngine);
    // Planning leaves the agent's files to the caller, so the test writes them, readable by their
    // owner alone, before the hook can use them.
    for (const auto& [path, content] : plan.files) {
        std::filesystem::create_directories(path.parent_path());
        base::writeFileAtomically(path, content, {.mode = 0600});
    }
    base::Json settings = base::parseJson(plan.files.back().second);
    const base::Json& entry = (*settings.find("hooks")->find("PreToolUse")->asArray())[0];
    base::RunRequest request;
    // The command is a line of shell text with quoting in it, so it must go through a shell and
    // not be split into words here.
    request.command = {"/bin/sh", {"-c", *(*entry.find("hooks")->asArray())[0].stringAt("command")}, std::nullopt,
                       std::nullopt};
    request.input = std::vector<std::uint8_t>{'{', '}'};
    // A limit for a hook that hangs; a good run ends when curl has its answer.
    request.timeout = vexo::testing::kGiveUp;
    base::RunResult run = base::runProcess(request);
    EXPECT_EQ(run.status, 0) << run.errorText();
    // The server's body comes out of the hook unchanged, with nothing from curl mixed in.
    EXPECT_EQ(run.outputText(), "{}");
    std::vector<vexo::testing::LoopbackServer::Received> received = engine.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, "/load/hook/" + id);
    EXPECT_TRUE(received[0].hasHeader("Authorization: Bearer " +
                                      base::AgentKeys(base::AgentKeys::fileIn(temporary.path())).keyFor(id)));
}

// Each status hook runs the core program's `set` on the terminal the hook's environment names, and
// on nothing when that name could reach beyond the JSON text it goes into.
TEST_F(AgentLaunchTest, StatusHooksSetTheStatusOfTheTerminalTheirEnvironmentNames) {
    const std::filesystem::path asked = temporary.path() / "asked";
    const std::filesystem::path core = temporary.file("core", "#!/bin/sh\necho \"$@\" >> '" + asked.string() +
                                                                  "'\ncat >> '" + asked.string() + "'\necho >> '" +
                                                                  asked.string() + "'\n");
    // Without the right to execute it, the hook couldn't run the script.
    std::filesystem::permissions(core, std::filesystem::perms::owner_all);
    LaunchContext withCore = context();
    // Setting this program is what adds the status hooks to the settings.
    withCore.coreProgram = core;
    AgentStart start{.agent = "claude", .thread = id, .folder = "/work/app"};
    base::Json settings = base::parseJson(planLaunch(start, registry, withCore).files.back().second);
    const base::Json& hooks = *settings.find("hooks");
    // An event has a list of groups, each with its own matcher and hooks; this takes the first
    // command of the chosen group.
    auto commandOf = [&](const std::string& event, std::size_t group) {
        const base::Json& entry = (*hooks.find(event)->asArray())[group];
        return *(*entry.find("hooks")->asArray())[0].find("command")->asString();
    };
    struct Case {
        std::string event;
        std::size_t group;
        std::string status;
    };
    // PreToolUse uses group 1 because group 0 is the engine's hook. Notification has three groups,
    // one for each kind of waiting.
    const Case cases[] = {
        {"UserPromptSubmit", 0, R"({"state":"working"})"},
        {"PreToolUse", 1, R"({"state":"working"})"},
        {"PostToolUse", 0, R"({"state":"working"})"},
        {"Notification", 0, R"({"state":"blocked","kind":"permission"})"},
        {"Notification", 1, R"({"state":"blocked","kind":"question"})"},
        {"Notification", 2, R"({"state":"blocked","kind":"trust"})"},
        {"Stop", 0, R"({"state":"idle"})"},
    };
    // The session's name reaches the hook through the environment alone. The scratch folder is the
    // working directory, so a file made by the command would turn up there.
    auto runHook = [&](const std::string& command, const std::string& session) {
        base::RunRequest request;
        request.command = {"/bin/sh", {"-c", command}, temporary.path().string(),
                           base::Environment{{"VEXO_SESSION", session}}};
        request.input = std::vector<std::uint8_t>{'{', '}'};
        request.timeout = vexo::testing::kGiveUp;
        return base::runProcess(request);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The script appends, so what the previous case left has to go first.
        std::filesystem::remove(asked);
        EXPECT_EQ(runHook(commandOf(c.event, c.group), id).status, 0);
        // The first line is the script's arguments, "set -", and the second is the JSON it read
        // from standard input. The last line end is the script's own.
        EXPECT_EQ(base::readTextFile(asked), "set -\n{\"terminal\":\"" + id + "\",\"status\":" + c.status + "}\n");
    }
    EXPECT_EQ(*(*hooks.find("Notification")->asArray())[2].find("matcher")->asString(), "trust_prompt");
    std::filesystem::remove(asked);
    // An empty name, one that would end the JSON text and add a field, one that the shell could
    // run as a command, and one with a space. The hook still exits with 0 for each, so a refused
    // name doesn't fail the agent's turn.
    for (const char* session : {"", "x\",\"status\":\"idle", "$(touch pwned)", "a b"})
        EXPECT_EQ(runHook(commandOf("Stop", 0), session).status, 0);
    // The record was removed before the loop, so its absence means that the core program wasn't
    // started at all.
    EXPECT_FALSE(std::filesystem::exists(asked));
    // The text in $(...) was taken as a name and not carried out.
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "pwned"));

    // Without a core program only the engine's hook is there.
    base::Json plain = base::parseJson(planLaunch(start, registry, context()).files.back().second);
    // One event with one group is left, the engine's question before a tool is used.
    EXPECT_EQ(plain.find("hooks")->asObject()->size(), 1u);
    EXPECT_EQ(plain.find("hooks")->find("PreToolUse")->asArray()->size(), 1u);
}

TEST_F(AgentLaunchTest, AThreadWithATranscriptIsResumed) {
    AgentStart start{.agent = "claude", .thread = id, .folder = "/work/app"};
    // The path depends on the id, the working folder and the configuration folder. They must be
    // those of the start and the context, or the planner would look elsewhere.
    std::filesystem::path transcript = *base::transcriptPath(id, "/work/app", temporary.path() / "claude");
    std::filesystem::create_directories(transcript.parent_path());
    // One line of empty JSON is enough: the same start without this file gives --session-id in the
    // first test.
    base::writeFileAtomically(transcript, std::string("{}\n"));
    EXPECT_EQ(planLaunch(start, registry, context()).argv[1], "--resume");
    // Without a thread a new id is made up. The old transcript is still there but belongs to
    // another id, so this start isn't a resumption.
    start.thread.reset();
    LaunchPlan fresh = planLaunch(start, registry, context());
    EXPECT_EQ(fresh.argv[1], "--session-id");
    EXPECT_NE(fresh.launch.id, SessionID(id));
}

TEST_F(AgentLaunchTest, AProvidersCommandLineRunsInTheLoginShell) {
    std::optional<AgentRequest> asked;
    Contribution::AgentProvider codex;
    codex.id = "quill.codex";
    codex.name = "codex";
    codex.title = "Codex CLI";
    codex.command = [&](const AgentRequest& request) {
        // A copy is kept because the request is just a reference during the call, while the checks
        // come after planning.
        asked = request;
        // The provider quotes the thread itself, since its text is given to a shell as it stands.
        return AgentProgram{"codex --thread " + shellQuote(request.thread.rawValue), {{"CODEX_HOME", "/c"}}};
    };
    rt::Off provider = registry.add(codex, "quill");
    rt::Off extra = registry.add(contributor("a.rules", 0, {.instructions = "Rules.", .arguments = {"-q"}}), "a");
    // The space makes the quoting visible. Such an id is accepted here, while the Claude agent
    // would refuse it.
    AgentStart start{.agent = "codex", .thread = "t 1", .folder = "/work/app", .effort = "high"};
    LaunchPlan plan = planLaunch(start, registry, context());
    // The shell is wrapped around the provider's line in the vector alone; the command kept with
    // the launch is the line as the provider wrote it.
    EXPECT_EQ(plan.argv, (std::vector<std::string>{loginShell(), "-l", "-c", "codex --thread 't 1'"}));
    EXPECT_EQ(plan.launch.command, "codex --thread 't 1'");
    EXPECT_EQ(plan.launch.environment.at("CODEX_HOME"), "/c");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->mcp, URL("http://127.0.0.1:4321/mcp/t 1"));
    // The key is kept under the thread's id, whatever its shape.
    EXPECT_EQ(asked->mcpKey, base::AgentKeys(base::AgentKeys::fileIn(temporary.path())).keyFor("t 1"));
    EXPECT_EQ(asked->loadHook, URL("http://127.0.0.1:4321/load/hook/t 1"));
    // The provider's agent finds the endpoint and its key in the file the host writes.
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(asked->mcpConfig, plan.files[0].first);
    EXPECT_EQ(plan.files[0].second, mcpServersConfig("http://127.0.0.1:4321/mcp/t 1", *asked->mcpKey));
    // The contributors' additions are passed to the provider, not appended to its line: neither
    // "Rules." nor "-q" appears in the command above.
    EXPECT_EQ(asked->instructions, "Rules.");
    EXPECT_EQ(asked->arguments, std::vector<std::string>{"-q"});
    EXPECT_EQ(asked->effort, "high");
}

TEST_F(AgentLaunchTest, RefusalsAreSessionErrors) {
    Contribution::AgentProvider busy;
    busy.id = "w.copilot";
    busy.name = "copilot";
    busy.title = "Copilot";
    busy.command = [](const AgentRequest&) { return AgentProgram{"copilot", {}}; };
    // A text returned here means that the agent can't be used now, and it becomes the message of
    // the error.
    busy.unavailable = [] { return std::optional<std::string>("Copilot isn't installed."); };
    rt::Off provider = registry.add(busy, "w");
    LaunchContext noEngine = context();
    noEngine.enginePort.reset();
    LaunchContext noHome = context();
    noHome.engineHome.clear();
    // A key that cannot be written refuses the start.
    LaunchContext unwritable = context();
    // The folder is missing, so the file for the key can't be made in it.
    unwritable.engineHome = temporary.path() / "no such folder";
    struct Case {
        AgentStart start;
        LaunchContext context;
        SessionError error;
    };
    // In order: an agent nobody provides, a provider that says it's unavailable, no engine port,
    // no home folder for the key, and a thread id that isn't a session id.
    for (const Case& c : {Case{{.agent = "nobody", .folder = "/w"}, context(), SessionError::unknownAgent("nobody")},
                          Case{{.agent = "copilot", .folder = "/w"}, context(), SessionError::failed("Copilot isn't installed.")},
                          Case{{.agent = "claude", .folder = "/w"}, noEngine, SessionError::unavailable()},
                          Case{{.agent = "claude", .folder = "/w"}, noHome, SessionError::unavailable()},
                          Case{{.agent = "claude", .thread = "../x", .folder = "/w"}, context(),
                               SessionError::failed("Claude Code can't run the thread ../x: its id isn't a session id.")}}) {
        SCOPED_TRACE(c.start.agent);
        try {
            planLaunch(c.start, registry, c.context);
            // Reached when planning didn't throw; without it a start that went through would pass
            // unnoticed.
            ADD_FAILURE() << "planned";
        } catch (const SessionError& error) {
            EXPECT_EQ(error, c.error);
        }
    }
    // Kept out of the table because the message ends with the reason the system gave, so just its
    // beginning can be compared.
    try {
        planLaunch({.agent = "claude", .folder = "/w"}, registry, unwritable);
        ADD_FAILURE() << "planned";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::failed);
        EXPECT_TRUE(std::string(error.what()).starts_with("The agent's key for VEXO's tools can't be kept, so the "
                                                          "agent can't start: "))
            << error.what();
    }
}

// What would fail only inside the terminal, out of sight, is found before the start.
TEST_F(AgentLaunchTest, AGoneFolderOrAMissingProgramIsALaunchProblem) {
    const std::filesystem::path bin = temporary.path() / "bin";
    std::filesystem::create_directories(bin);
    // The two files differ in their mode: this one may be executed and "notes" may not, which
    // makes "notes" count as no program.
    base::writeFileAtomically(bin / "claude", std::string_view("#!/bin/sh\n"), base::AtomicWriteOptions{.mode = 0755});
    base::writeFileAtomically(bin / "notes", std::string_view("not a program"), base::AtomicWriteOptions{.mode = 0644});
    const std::string folder = temporary.path().string();
    struct Case {
        // `path` becomes the PATH of the agent's environment, not that of the test.
        std::string program, folder, path;
        std::optional<std::string> problem;
    };
    // A bare name is looked up along PATH, so "claude" is found in bin and missing in /nowhere. A
    // full path works with either, but must be executable. In the last case the program is found
    // and the folder is what's missing.
    for (const Case& c : {
             Case{"claude", folder, bin.string(), std::nullopt},
             Case{(bin / "claude").string(), folder, "/nowhere", std::nullopt},
             Case{"claude", folder, "/nowhere", "Claude Code isn't installed here: claude isn't a program on this computer. "
                                                "Install it, or name its program in Settings › General."},
             Case{(bin / "notes").string(), folder, bin.string(),
                  "Claude Code isn't installed here: " + (bin / "notes").string() +
                      " isn't a program on this computer. Install it, or name its program in Settings › General."},
             Case{"claude", folder + "/gone", bin.string(),
                  "The folder " + folder + "/gone doesn't exist any more, so the agent can't start in it."},
         }) {
        SCOPED_TRACE(c.program + " in " + c.folder);
        LaunchContext given = context();
        given.claudeProgram = c.program;
        given.environment["PATH"] = c.path;
        // Planning succeeds in all five cases; the problem is found by the separate check of the
        // finished plan.
        LaunchPlan plan = planLaunch(AgentStart{.agent = "claude", .thread = id, .folder = c.folder}, registry, given);
        EXPECT_EQ(launchProblem(plan, given), c.problem);
    }
}

}  // namespace
}  // namespace vexo::host
