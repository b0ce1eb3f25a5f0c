// fake-copilot: a stand-in for the Copilot CLI in tests of the Copilot provider. It takes the
// CLI's session options and keeps the session's folder "session-state/<uuid>/" in the Copilot
// home as the CLI does: the event log "events.jsonl", "workspace.yaml" with the session's name,
// and "inuse.<pid>.lock" while it runs. It answers the "--interactive=" prompt and every line typed
// with "Echo: " and the line; with "-p" it answers that one prompt non-interactively and exits.
// "mcp: <tool> <JSON>" calls that tool of the first MCP server of --additional-mcp-config (JSON
// text, or "@" and the path of a file holding it), with its headers, and answers with the tool's
// text.
// Every start is recorded in "fake-copilot/invocations.jsonl" of the Copilot home, with
// COPILOT_ALLOW_ALL and the instruction files the CLI would read; "--version" alone answers with
// the version and its commit. Deterministic and offline.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "AppendFile.h"
#include "Arguments.h"
#include "Base/Dates.h"
#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonWriter.h"
#include "Base/UserFolders.h"
#include "Base/Uuid.h"
#include "Conversation.h"
#include "InputReader.h"
#include "Invocation.h"
#include "McpPrompt.h"
#include "Screen.h"

namespace vexo::fakeagent {
namespace {

// Opens or resumes one session folder and answers prompts, either a single one from the command
// line or those of a terminal conversation. Both ways go through the exchange lambda in run, which
// builds the reply, logs the turn through EventLog and names the session at its first prompt.
// SessionHold marks the folder as in use until run is left. Whether a session is new depends on
// its event log already existing, so that is checked before anything is appended.
const OptionTable copilotOptions{
    .values = {{"--session-id", "session-id"},
               {"--model", "model"},
               {"--additional-mcp-config", "mcp-config"},
               {"--allow-tool", "allow-tool"},
               {"-i", "interactive"},
               {"--interactive", "interactive"},
               {"-p", "prompt"},
               {"--prompt", "prompt"}},
    .flags = {{"--yolo", "yolo"}, {"--allow-all-mcp-server-instructions", "mcp-instructions"}, {"--plan", "plan"}},
};

// An empty COPILOT_HOME counts as unset and falls back to .copilot in the user's home folder.
std::filesystem::path copilotHome() {
    if (const char* dir = std::getenv("COPILOT_HOME"); dir && dir[0] != '\0') return dir;
    return base::homeFolder() / ".copilot";
}

// Writes the session's events, one JSON object per line. It holds only the path, so its folder
// must exist before the first append.
class EventLog {
public:
    explicit EventLog(std::filesystem::path file) : file_(std::move(file)) {}

    // Gives each event a new random id and the current time; an event without data still carries
    // an empty object.
    void append(std::string_view type, base::JsonObject data = {}) {
        base::Json event = base::Json::object(
            {{"type", type},
             {"data", base::Json(std::move(data))},
             {"id", base::Uuid::random().toLowercaseString()},
             {"timestamp", base::formatISO8601(std::chrono::system_clock::now(), {.milliseconds = true})}});
        appendToAgentFile(file_, *base::writeJson(event, {.slash = base::JsonSlash::plain}) + "\n");
    }

private:
    std::filesystem::path file_;
};

// Present while this process holds the session.
class SessionHold {
public:
    // Appending an empty string is what brings the file into being; its presence is the mark, not
    // its content.
    explicit SessionHold(std::filesystem::path file) : file_(std::move(file)) { appendToAgentFile(file_, ""); }
    ~SessionHold() {
        std::error_code ignored;
        // The overload with an error code does not throw when the removal fails; an exception
        // leaving a destructor would end the process.
        std::filesystem::remove(file_, ignored);
    }
    // With a copy, the first of the two to be destroyed would remove the file while the other
    // still holds the session.
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

private:
    std::filesystem::path file_;
};

// Escapes quotes and backslashes and turns a line feed into a space, so the value stays on one
// line: say "hi" becomes "say \"hi\"".
std::string yamlDoubleQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c == '\n' ? ' ' : c;
    }
    return quoted + "\"";
}

// The instruction files in the folders of COPILOT_CUSTOM_INSTRUCTIONS_DIRS (comma-separated), as
// {"path", "text"} objects, in folder order and by name within one.
base::Json instructionFiles() {
    base::JsonArray files;
    const char* dirs = std::getenv("COPILOT_CUSTOM_INSTRUCTIONS_DIRS");
    std::string_view rest = dirs ? dirs : "";
    // Takes one folder per round. For "a,b" the first round uses "a" and leaves "b"; the second
    // finds no comma, takes the whole remainder and empties rest, which ends the loop.
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::filesystem::path folder(std::string(rest.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        std::vector<std::filesystem::path> found;
        std::error_code error;
        // With the error code, a folder that is missing or cannot be listed ends the loop instead
        // of throwing; what was found up to then is kept.
        for (std::filesystem::directory_iterator it(folder / ".github/instructions", error), end; !error && it != end;
             it.increment(error))
            if (it->path().filename().string().ends_with(".instructions.md")) found.push_back(it->path());
        // Directory iteration has no defined order, so sorting is what makes the record the same
        // from run to run.
        std::sort(found.begin(), found.end());
        for (const std::filesystem::path& file : found) {
            try {
                files.push_back(base::Json::object({{"path", file.string()}, {"text", base::readTextFile(file)}}));
            } catch (const base::FileError&) {
                // A file that cannot be read is still listed, by its path alone, so the missing
                // "text" tells it from an empty one.
                files.push_back(base::Json::object({{"path", file.string()}}));
            }
        }
    }
    return base::Json(std::move(files));
}

bool recordedCopilotVariable(std::string_view name) {
    return name.starts_with("VEXO") || name.starts_with("COPILOT_") || name == "TERM" || name == "PATH";
}

// Takes the facts by value and adds to them. Single options are left out when not given, whereas
// the repeatable ones are written as arrays, possibly empty, and the flags as true or false.
void record(const std::filesystem::path& home, const ParsedOptions& options, base::JsonObject facts) {
    base::JsonArray all;
    for (const std::string& argument : options.all) all.emplace_back(argument);
    facts.push_back({"arguments", base::Json(std::move(all))});
    for (const char* key : {"model", "interactive", "prompt"})
        if (std::optional<std::string> value = options.value(key)) facts.push_back({key, *value});
    for (const char* key : {"mcp-config", "allow-tool"}) {
        base::JsonArray values;
        if (auto found = options.values.find(key); found != options.values.end())
            for (const std::string& value : found->second) values.emplace_back(value);
        facts.push_back({key, base::Json(std::move(values))});
    }
    for (const char* key : {"yolo", "mcp-instructions", "plan"}) facts.push_back({key, options.flag(key)});
    // Written whenever the variable is set, even to an empty text, so absence in the record means
    // it was unset.
    if (const char* allowAll = std::getenv("COPILOT_ALLOW_ALL")) facts.push_back({"allowAll", allowAll});
    facts.push_back({"instructionFiles", instructionFiles()});
    addInstructions(facts, home / "copilot-instructions.md");
    facts.push_back({"environment", recordedEnvironment(recordedCopilotVariable)});
    appendInvocation(home / "fake-copilot" / "invocations.jsonl", std::move(facts));
}

int run(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    if (answersVersion(argc, argv, "0.0.339\nCommit: 5d0f3e1")) return 0;
    ParsedOptions options =
        parseOptions(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), copilotOptions);
    if (!options.words.empty()) throw StartError("error: too many arguments: " + options.words.front());
    // Without --session-id a new session gets a random id. The check that follows applies to both
    // cases, before the id is used as a folder name.
    std::string id = options.value("session-id").value_or(base::Uuid::random().toLowercaseString());
    if (!base::Uuid::fromString(id)) throw StartError("Error: Invalid session ID. Must be a valid UUID.");

    std::filesystem::path home = copilotHome();
    std::filesystem::path folder = home / "session-state" / id;
    std::filesystem::path workspace = folder / "workspace.yaml";
    // Must be asked before the EventLog below appends, since that creates the file. An id given by
    // the caller but not yet on disk therefore starts a new session.
    bool resumed = std::filesystem::exists(folder / "events.jsonl");
    std::string cwd = workingFolder();
    std::optional<std::string> headless = options.value("prompt");
    record(home, options,
           {{"pid", static_cast<std::int64_t>(::getpid())}, {"sessionId", id}, {"resumed", resumed}, {"cwd", cwd}});

    std::filesystem::create_directories(folder);
    // A local object, so the lock file goes away on a normal return and also when an exception
    // unwinds to main. Process 4711 would hold inuse.4711.lock.
    SessionHold hold(folder / ("inuse." + std::to_string(::getpid()) + ".lock"));
    EventLog events(folder / "events.jsonl");
    base::JsonObject context{{"context", base::Json::object({{"cwd", cwd}})}};
    if (resumed) {
        events.append("session.resume", context);
    } else {
        context.push_back({"sessionId", id});
        events.append("session.start", context);
        // The first workspace.yaml has no name yet; exchange writes it again with one after the
        // first prompt.
        base::writeFileAtomically(workspace, "id: " + id + "\ncwd: " + yamlDoubleQuoted(cwd) + "\n");
    }

    std::optional<McpServer> server;
    if (std::optional<std::string> config = options.value("mcp-config"))
        server = config->starts_with('@') ? serverInFile(config->substr(1)) : configuredServer(*config);
    // A resumed session counts as named, so its workspace.yaml is left as it is.
    bool named = resumed;
    // Returns the reply instead of showing it, since one caller prints it plainly and the other
    // draws it on the screen.
    auto exchange = [&](const std::string& prompt) {
        std::string reply = "Echo: " + prompt;
        if (std::optional<McpRequest> call = mcpRequest(prompt)) reply = callTool(server, *call).text;
        events.append("user.message", {{"content", prompt}});
        events.append("assistant.turn_start");
        events.append("assistant.message", {{"content", reply}});
        events.append("assistant.turn_end");
        if (!named) {
            // Replaces the whole file, so id and cwd are repeated. The name is at most the first
            // 60 bytes of the prompt; a shorter prompt is taken whole.
            base::writeFileAtomically(workspace, "id: " + id + "\ncwd: " + yamlDoubleQuoted(cwd) +
                                                     "\nname: " + yamlDoubleQuoted(prompt.substr(0, 60)) + "\n");
            named = true;
        }
        return reply;
    };

    // Tests whether the option was given, not its text. An "--interactive=" prompt is not answered
    // in this mode.
    if (headless) {
        events.append("system.message", {{"content", "You are running in non-interactive mode. Do not ask questions."}});
        std::string reply = exchange(trimmed(*headless));
        std::printf("%s\n", reply.c_str());
        events.append("session.shutdown");
        return 0;
    }

    InputReader input(STDIN_FILENO);
    Screen screen(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1, terminalWidth(STDOUT_FILENO), "fake-copilot");
    auto answer = [&](const std::string& prompt) {
        try {
            // The argument is evaluated first, so the turn is logged before it is drawn, and a
            // failure in either step reaches the handler below.
            screen.showExchange(prompt, exchange(prompt));
        } catch (const std::exception& error) {
            screen.error(error.what());
        }
        return true;
    };
    converse(screen, input, cwd, options.value("interactive"), answer);
    // Logged while the lock file is still there; the hold is released only when run returns.
    events.append("session.shutdown");
    return 0;
}

}  // namespace
}  // namespace vexo::fakeagent

// Catching here makes sure the stack is unwound, which runs the destructor of SessionHold on a
// failed start too.
int main(int argc, char** argv) {
    try {
        return vexo::fakeagent::run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
