// fake-codex: a stand-in for the Codex CLI in tests of the Codex provider. A new thread, or
// "resume <id>" of one, takes the CLI's session options, shows a prompt box and answers every line
// typed with "Echo: " and the line, writing the thread's rollout under
// "sessions/YYYY/MM/DD/rollout-<time>-<id>.jsonl" and its row in "state_5.sqlite" as the CLI does;
// "archive <id>" marks a thread archived. "mcp: <tool> <JSON>" calls that tool of the MCP server
// its -c settings name (mcp_servers.<name>.url, with the bearer token from the variable that
// mcp_servers.<name>.bearer_token_env_var names) and answers with the tool's text. Every start is
// recorded in "fake-codex/invocations.jsonl" of the Codex home; "--version" alone answers
// "codex-cli 0.46.0". Deterministic and offline.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "AppendFile.h"
#include "Arguments.h"
#include "Base/Dates.h"
#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/TranscriptFolder.h"
#include "Base/Uuid.h"
#include "CodexState.h"
#include "Conversation.h"
#include "InputReader.h"
#include "Invocation.h"
#include "McpPrompt.h"
#include "Screen.h"

namespace vexo::fakeagent {
namespace {

// Parses the command line, then either archives a thread or opens one and holds a conversation on
// the terminal. The thread row, freshly made or found in CodexState, carries the id and the
// rollout path that everything after it uses. Each prompt goes through the answer lambda in run,
// which builds the reply, appends the turn to the rollout, updates the state row and only then
// draws the exchange. Standard exceptions that leave run end in main as a message on standard
// error and exit status 1.
const OptionTable codexOptions{
    .values = {{"-c", "config"},
               {"--config", "config"},
               {"-m", "model"},
               {"--model", "model"},
               {"-s", "sandbox"},
               {"--sandbox", "sandbox"},
               {"-a", "approval"},
               {"--ask-for-approval", "approval"}},
    .flags = {{"--no-daemon", "no-daemon"}, {"--dangerously-bypass-approvals-and-sandbox", "bypass"}},
};

// A TOML basic string as a -c value gives it ("\"text\""); any other value as written, as Codex
// takes a value that is no TOML.
std::string settingText(const std::string& value) {
    try {
        // The JSON parser does the unquoting. A value such as true parses but is no string, so it
        // falls through and is returned as written, like text that does not parse at all.
        if (const base::Json parsed = base::parseJson(value); parsed.asString()) return *parsed.asString();
    } catch (const std::exception&) {
    }
    return value;
}

// Needs a url to give a server; a token variable alone yields nothing. The name between prefix and
// suffix is not compared, and a later setting overwrites an earlier one of the same kind.
std::optional<McpServer> codexServer(const ParsedOptions& options) {
    auto found = options.values.find("config");
    if (found == options.values.end()) return std::nullopt;
    std::optional<std::string> url, variable;
    for (const std::string& setting : found->second) {
        const std::size_t equals = setting.find('=');
        if (!setting.starts_with("mcp_servers.") || equals == std::string::npos) continue;
        const std::string key = setting.substr(0, equals);
        if (key.ends_with(".url")) url = settingText(setting.substr(equals + 1));
        if (key.ends_with(".bearer_token_env_var")) variable = settingText(setting.substr(equals + 1));
    }
    if (!url) return std::nullopt;
    McpServer server{*url, {}};
    // An unset or empty variable leaves the Authorization header out, but the server is still
    // returned.
    if (const char* token = variable ? std::getenv(variable->c_str()) : nullptr; token && token[0] != '\0')
        server.headers.emplace_back("Authorization", std::string("Bearer ") + token);
    return server;
}

std::int64_t millisecondsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The rollout of a new thread, dated in local time as the CLI dates it.
std::filesystem::path newRolloutPath(const std::filesystem::path& home, const std::string& id) {
    // The clock is read once for both the folder and the file name, so the two agree even around
    // midnight.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The day takes 10 characters and the stamp 19, each plus the terminating zero. 7 March 2025,
    // 14:05:09 gives sessions/2025/03/07/rollout-2025-03-07T14-05-09-<id>.jsonl.
    char day[16], stamp[32];
    std::strftime(day, sizeof day, "%Y/%m/%d", &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &local);
    return home / "sessions" / day / ("rollout-" + std::string(stamp) + "-" + id + ".jsonl");
}

// Wraps the payload in the envelope that all rollout records share and appends it as one line; the
// newline is added here because it ends a JSONL record.
void appendRecord(const std::filesystem::path& rollout, std::string_view type, base::Json payload) {
    base::Json record = base::Json::object({{"timestamp", base::formatISO8601(std::chrono::system_clock::now(),
                                                                              {.milliseconds = true})},
                                            {"type", type},
                                            {"payload", std::move(payload)}});
    appendToAgentFile(rollout, *base::writeJson(record, {.slash = base::JsonSlash::plain}) + "\n");
}

void appendEvent(const std::filesystem::path& rollout, base::JsonObject payload) {
    appendRecord(rollout, "event_msg", base::Json(std::move(payload)));
}

bool recordedCodexVariable(std::string_view name) {
    return name.starts_with("VEXO") || name == "CODEX_HOME" || name == "TERM" || name == "PATH";
}

// Copies the caller's facts first, so they lead the record. The config array and the bypass flag
// are written at every start, even when empty or false, while model, sandbox and approval appear
// only if they were given.
void record(const std::filesystem::path& home, const ParsedOptions& options, const base::JsonObject& facts) {
    base::JsonArray all, config;
    for (const std::string& argument : options.all) all.emplace_back(argument);
    if (auto found = options.values.find("config"); found != options.values.end())
        for (const std::string& value : found->second) config.emplace_back(value);
    base::JsonObject record = facts;
    record.push_back({"arguments", base::Json(std::move(all))});
    record.push_back({"config", base::Json(std::move(config))});
    for (const char* key : {"model", "sandbox", "approval"})
        if (std::optional<std::string> value = options.value(key)) record.push_back({key, *value});
    record.push_back({"bypass", options.flag("bypass")});
    addInstructions(record, home / "AGENTS.md");
    record.push_back({"environment", recordedEnvironment(recordedCodexVariable)});
    appendInvocation(home / "fake-codex" / "invocations.jsonl", std::move(record));
}

int archive(const std::filesystem::path& home, const ParsedOptions& options) {
    // The first word is "archive" itself, checked by run, so two words mean exactly one id. The
    // check comes before record, so a malformed call leaves no invocation behind.
    if (options.words.size() != 2) throw StartError("error: archive takes one thread id");
    const std::string& id = options.words[1];
    // Recorded before the lookup: an attempt on an unknown id still shows up in the invocations,
    // although it ends with status 1.
    record(home, options, {{"pid", static_cast<std::int64_t>(::getpid())}, {"command", "archive"}, {"threadId", id}});
    CodexState state(home);
    if (!state.archive(id)) {
        std::fprintf(stderr, "Error: no thread with id %s\n", id.c_str());
        return 1;
    }
    return 0;
}

// SIGPIPE is ignored so that writing to a closed pipe fails with an error instead of killing the
// process.
int run(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // Comes before the options and the home folder are looked at, so a version query leaves no
    // invocation record.
    if (answersVersion(argc, argv, "codex-cli 0.46.0")) return 0;
    ParsedOptions options = parseOptions(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), codexOptions);
    std::filesystem::path home = base::codexHome();
    const std::vector<std::string>& words = options.words;
    if (!words.empty() && words[0] == "archive") return archive(home, options);

    bool resumed = !words.empty() && words[0] == "resume";
    // Index of the word that may be the prompt. For "resume abc hello" it is 2, the three words
    // pass the limit of first + 1, and opening becomes "hello"; for a new thread the prompt is
    // word 0.
    std::size_t first = resumed ? 2 : 0;
    if (resumed && words.size() < 2) throw StartError("error: resume takes a thread id");
    if (words.size() > first + 1) throw StartError("error: too many arguments; a prompt is given once");
    std::optional<std::string> opening = words.size() > first ? std::optional(words[first]) : std::nullopt;

    std::string cwd = workingFolder();
    CodexState state(home);
    CodexThreadRow thread;
    if (resumed) {
        // The stored row brings the thread's own rollout path, so a resumed conversation is
        // appended to the same file and gets no second session_meta.
        std::optional<CodexThreadRow> found = state.find(words[1]);
        if (!found) throw StartError("Error: no rollout found for thread id " + words[1]);
        thread = *found;
    } else {
        thread = {base::Uuid::random().toLowercaseString(), "", cwd};
        thread.rollout = newRolloutPath(home, thread.id).string();
        // The dated folders must exist before the first record is appended to the rollout below.
        std::filesystem::create_directories(std::filesystem::path(thread.rollout).parent_path());
        state.insert(thread, millisecondsNow());
        appendRecord(thread.rollout, "session_meta",
                     base::Json::object({{"id", thread.id}, {"cwd", cwd}, {"originator", "codex_cli_rs"}}));
    }
    base::JsonObject facts{{"pid", static_cast<std::int64_t>(::getpid())},
                           {"command", resumed ? "resume" : "new"},
                           {"threadId", thread.id},
                           {"cwd", cwd}};
    if (opening) facts.push_back({"prompt", *opening});
    // Done only once the thread is settled, because the record carries its id. A resume of an
    // unknown thread throws earlier and is not recorded.
    record(home, options, facts);

    InputReader input(STDIN_FILENO);
    Screen screen(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1, terminalWidth(STDOUT_FILENO), "fake-codex");
    const std::optional<McpServer> server = codexServer(options);
    // Captures by reference, which holds because the thread, state, screen and server all live in
    // run until converse returns.
    auto answer = [&](const std::string& prompt) {
        std::string reply = "Echo: " + prompt;
        // The echo is the default; a prompt that reads as a tool call has it replaced by the
        // tool's text. The server may be absent here and is passed on as such.
        if (std::optional<McpRequest> call = mcpRequest(prompt)) reply = callTool(server, *call).text;
        try {
            appendEvent(thread.rollout, {{"type", "task_started"}});
            appendEvent(thread.rollout, {{"type", "user_message"}, {"message", prompt}});
            // The row is touched twice per turn, each time with a fresh clock reading: once when
            // the prompt is logged and again after the answer.
            state.touch(thread.id, prompt, millisecondsNow());
            appendRecord(thread.rollout, "response_item",
                         base::Json::object({{"type", "message"},
                                             {"role", "assistant"},
                                             {"content", base::Json::array({base::Json::object(
                                                             {{"type", "output_text"}, {"text", reply}})})}}));
            appendEvent(thread.rollout, {{"type", "task_complete"}, {"last_agent_message", reply}});
            state.touch(thread.id, prompt, millisecondsNow());
            // Drawn last on purpose of order: once the reply is visible, the records and the row
            // of its turn are already written, so whoever waits for the screen can read them.
            screen.showExchange(prompt, reply);
        } catch (const std::exception& error) {
            // A failed write is shown in the conversation rather than ending it; the lambda
            // returns true either way.
            screen.error(error.what());
        }
        return true;
    };
    converse(screen, input, cwd, opening, answer);
    return 0;
}

}  // namespace
}  // namespace vexo::fakeagent

int main(int argc, char** argv) {
    try {
        return vexo::fakeagent::run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
