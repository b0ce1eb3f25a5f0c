// fake-claude: a stand-in for the Claude Code agent program in tests of sessions and threads. It
// takes the agent's session options, registers its session, shows a prompt box, and answers every
// line typed with "Echo: " and the line, writing both to its transcript in the agent's format;
// "run: <command>" asks permission to run the command first (ToolPrompt.h); a prompt whose first
// line is "unsure: <reason>" stops with a reply whose last line is "UNSURE: <reason>". The hooks of
// its --settings file run when a prompt is submitted and when the turn ends. "mcp: <tool> <JSON>"
// calls that tool of the MCP server its --mcp-config file names, with that file's headers, and shows
// the tool's answer; "read: <path>" records a Read of
// that file as the agent's tool call, its result being the file's size. A home that lists trusted folders
// asks first whether to trust any other (TrustPrompt.h). "/exit" or the end of the input ends it;
// "--version" alone answers "2.0.14 (Claude Code)".
// Deterministic and offline.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "Arguments.h"
#include "Base/JsonParser.h"
#include "Base/TranscriptFolder.h"
#include "Base/Uuid.h"
#include "Conversation.h"
#include "Hooks.h"
#include "InputReader.h"
#include "Invocation.h"
#include "McpPrompt.h"
#include "Registration.h"
#include "Screen.h"
#include "ToolPrompt.h"
#include "TranscriptWriter.h"
#include "TrustPrompt.h"

namespace vexo::fakeagent {
namespace {

constexpr std::string_view kDefaultModel = "claude-fake-echo";

struct Session {
    std::string id;
    bool resumed;
    std::filesystem::path transcript;
};

// Which conversation this start is: a new one under --session-id (a UUID not used yet), an
// existing one under --resume, or a new random one.
Session chooseSession(const Arguments& arguments, const std::filesystem::path& home, const std::string& cwd) {
    if (arguments.sessionId && arguments.resume)
        throw StartError("error: --session-id cannot be used together with --resume");
    if (arguments.resume) {
        std::optional<std::filesystem::path> path = base::transcriptPath(*arguments.resume, cwd, home);
        if (!path || !std::filesystem::exists(*path))
            throw StartError("No conversation found with session ID: " + *arguments.resume);
        return {*arguments.resume, true, *path};
    }
    std::string id;
    if (arguments.sessionId) {
        if (!base::Uuid::fromString(*arguments.sessionId))
            throw StartError("Error: Invalid session ID. Must be a valid UUID.");
        id = *arguments.sessionId;
    } else {
        id = base::Uuid::random().toLowercaseString();
    }
    std::filesystem::path path = *base::transcriptPath(id, cwd, home);
    if (std::filesystem::exists(path)) throw StartError("Error: Session ID " + id + " is already in use.");
    return {id, false, path};
}

int run(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    if (answersVersion(argc, argv, "2.0.14 (Claude Code)")) return 0;
    Arguments arguments = parseArguments(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    std::filesystem::path home = base::claudeHome();
    std::string cwd = workingFolder();
    Session session = chooseSession(arguments, home, cwd);
    pid_t pid = ::getpid();
    recordInvocation(home, arguments, {pid, session.id, session.resumed, cwd});

    auto startedAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The reader first: from here on a signal ends the run through the clean exit, so the
    // registration never outlives the process.
    InputReader input(STDIN_FILENO);
    Registration registration(home / "sessions", pid, session.id, cwd, startedAt);
    TranscriptWriter transcript(session.transcript,
                                {session.id, cwd, arguments.model.value_or(std::string(kDefaultModel))});

    Screen screen(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1, terminalWidth(STDOUT_FILENO));

    const Hooks hooks = Hooks::load(arguments.settings);
    const std::string model = arguments.model.value_or(std::string(kDefaultModel));
    // False when the input ended during the turn.
    auto answer = [&](const std::string& prompt) {
        registration.setStatus("busy");
        hooks.run("UserPromptSubmit", std::nullopt,
                  base::Json::object({{"session_id", session.id}, {"cwd", cwd}, {"prompt", prompt}}));
        bool going = true;
        try {
            transcript.appendUser(prompt);
            if (std::optional<McpRequest> request = mcpRequest(prompt); request && arguments.mcpConfig) {
                std::string callId = "toolu_" + base::Uuid::random().toLowercaseString().substr(0, 12);
                base::Json toolInput = base::Json::object();
                try {
                    toolInput = base::parseJson(request->arguments);
                } catch (const std::exception&) {
                    // recorded as {}; the call itself answers that the arguments are no JSON
                }
                transcript.appendToolUse(callId, "mcp__vexo__" + request->tool, toolInput);
                McpAnswer answer = callTool(serverInFile(*arguments.mcpConfig), *request);
                transcript.appendToolResult(callId, answer.text, answer.isError);
                transcript.appendAssistant(answer.text);
                screen.showExchange(prompt, answer.text);
            } else if (prompt.starts_with("read: ")) {
                const std::string file = prompt.substr(6);
                std::string callId = "toolu_" + base::Uuid::random().toLowercaseString().substr(0, 12);
                transcript.appendToolUse(callId, "Read", base::Json::object({{"file_path", file}}));
                std::error_code error;
                const std::uintmax_t size = std::filesystem::file_size(file, error);
                const std::string result = error ? "File does not exist." : "Read " + std::to_string(size) + " bytes.";
                transcript.appendToolResult(callId, result, static_cast<bool>(error));
                transcript.appendAssistant(result);
                screen.showExchange(prompt, result);
            } else if (std::string command = commandToRun(prompt); !command.empty()) {
                screen.draw(block("❯ ", prompt) + "\n");
                ToolTurn turn{input, screen, transcript, hooks, session.id, cwd, model, terminalWidth(STDOUT_FILENO)};
                going = runCommandTurn(turn, command);
            } else if (prompt.starts_with("unsure: ")) {
                std::string reason = prompt.substr(8, prompt.find('\n') == std::string::npos ? std::string::npos
                                                                                            : prompt.find('\n') - 8);
                std::string reply = "I stopped here.\nUNSURE: " + reason;
                transcript.appendAssistant(reply);
                screen.showExchange(prompt, reply);
            } else {
                std::string reply = "Echo: " + prompt;
                transcript.appendAssistant(reply);
                screen.showExchange(prompt, reply);
            }
        } catch (const std::exception& error) {
            screen.error(error.what());
        }
        registration.setStatus("idle");
        hooks.run("Stop", std::nullopt, base::Json::object({{"session_id", session.id}, {"cwd", cwd}}));
        return going;
    };

    if (!askTrust(screen, input, hooks, session.id, cwd, home)) return 0;
    converse(screen, input, cwd, arguments.prompt, answer);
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
