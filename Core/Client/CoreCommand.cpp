// Parsing the command line and running client verbs against a session's server.

#include "Client/CoreCommand.h"

#include "Server/ConnectRelay.h"
#include "Client/CoreClient.h"
#include "CoreFailure.h"
#include "Server/CoreServer.h"
#include "JsonLine.h"
#include "Client/ServerLauncher.h"

#include "Base/JsonError.h"
#include "Base/JsonParser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>

namespace vexo::core {

using base::Json;

namespace {

// Turns an argument list into the work of one verb and an exit status. runCommand wraps run, which
// tries the server actions, then kill and connect, then the table of terminal verbs. Most handlers
// reach the server through CoreClient and print its answer as a JSON line. They report trouble by
// throwing, and runCommand alone turns an exception into a printed reply and a status: 2 for the
// kind "usage", 1 for the rest.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: mustr-core VERB ...\n"
    "  server status [--json]   server start   server stop   server restart\n"
    "  kill NAME                connect\n"
    "  start|list|get|write|keys|resize|screen|set|respawn|output [JSON | -]\n"
    "The session is named by MX_SESSION; see README.md for every verb.\n";

// The terminal verbs: the verb names the server method "terminal.<verb>".
const std::map<std::string, bool, std::less<>> kTerminalVerbs{
    // verb -> whether it starts a server when none runs
    {"start", true},   {"list", false},   {"get", false},     {"write", false},  {"keys", false},
    {"resize", false}, {"screen", false}, {"set", false},     {"respawn", false}, {"output", false},
};

// Flushes after the line because standard output into a pipe is block buffered, and a reader
// following "output" would otherwise see notices late.
void printLine(const Json& value) {
    std::string line = jsonLine(value) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

CoreFailure notRunning(const CorePaths& paths) {
    return CoreFailure("not-running", "no core server is running for session \"" + paths.session + "\"");
}

// Never starts a server: status and kill fail with "not-running" instead.
CoreClient connectOrFail(const CorePaths& paths) {
    std::optional<CoreClient> client = CoreClient::connect(paths);
    if (!client) throw notRunning(paths);
    return std::move(*client);
}

// `index` is where the parameters would stand. No argument there means an empty object, "-" reads
// standard input to its end, and a second argument is a usage failure.
Json parametersFrom(const std::vector<std::string>& arguments, std::size_t index) {
    if (arguments.size() <= index) return Json::object();
    if (arguments.size() > index + 1) throw CoreFailure("usage", "give the parameters as one JSON object");
    std::string text = arguments[index];
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    Json parameters;
    try {
        parameters = base::parseJson(text);
    } catch (const base::JsonError& error) {
        throw CoreFailure("usage", std::string("the parameters are not JSON: ") + error.what());
    }
    // Valid JSON of another type, such as [1], is refused here before anything is sent.
    if (!parameters.asObject()) throw CoreFailure("usage", "the parameters must be a JSON object");
    return parameters;
}

int serverStatus(const CorePaths& paths, bool asJson) {
    CoreClient client = connectOrFail(paths);
    Json status = client.call("server.status");
    if (asJson) {
        printLine(status);
        return 0;
    }
    // A member that is absent or not an integer counts as 0. An uptime_ms of 1500 is printed as
    // 1.5 s.
    auto number = [&](const char* key) {
        const Json* value = status.find(key);
        return value && value->asInt64() ? *value->asInt64() : 0;
    };
    std::printf("session \"%s\": server pid %lld, up %.1f s, %lld terminal(s)\n", paths.session.c_str(),
                static_cast<long long>(number("pid")), static_cast<double>(number("uptime_ms")) / 1000.0,
                static_cast<long long>(number("terminals")));
    return 0;
}

int serverRun(const CorePaths& paths) {
    int readyFd = -1;
    if (const char* value = std::getenv("MX_READY_FD")) {
        readyFd = std::atoi(value);
        // atoi gives 0 for text that is not a number, so the lower bound rejects that along with
        // the standard streams. fcntl fails for a descriptor that is not open, and the flag keeps
        // the pipe out of programs the server executes later.
        if (readyFd < 3 || ::fcntl(readyFd, F_SETFD, FD_CLOEXEC) != 0) readyFd = -1;
        ::unsetenv("MX_READY_FD");
    }
    CoreServer server(paths);
    return server.run(readyFd);
}

// Prints the reply, then the terminal's output notices until its output ends.
int followOutput(CoreClient& client, const Json& parameters) {
    Json screen = client.call("terminal.output", parameters);
    printLine(screen);
    // The presence of the key decides, not its value. Output that has already ended brings no wait
    // for notices.
    if (screen.find("closed")) return 0;
    while (true) {
        // The long timeout only bounds one wait; a quiet terminal just starts another. A lost
        // connection leaves the loop as a CoreFailure.
        std::optional<Json> notice = client.nextNotice(std::chrono::hours(24));
        if (!notice) continue;
        printLine(*notice);
        const Json* params = notice->find("params");
        if (params && params->find("closed")) return 0;
    }
}

int run(const std::vector<std::string>& arguments) {
    // Handled before the paths are built, so help works even when the environment gives an
    // unusable socket path.
    if (arguments.empty() || arguments[0] == "help" || arguments[0] == "--help") {
        std::fputs(kUsageText, arguments.empty() ? stderr : stdout);
        return arguments.empty() ? kUsage : 0;
    }
    const std::string& verb = arguments[0];
    CorePaths paths = CorePaths::fromEnvironment();

    // A server action that matches nothing below falls through to the "unknown verb" failure at
    // the end.
    if (verb == "server" && arguments.size() >= 2) {
        const std::string& action = arguments[1];
        if (action == "status" && arguments.size() <= 3 && (arguments.size() == 2 || arguments[2] == "--json")) {
            return serverStatus(paths, arguments.size() == 3);
        }
        if (arguments.size() == 2) {
            if (action == "run") return serverRun(paths);
            if (action == "start") {
                // With a server already running this only prints its status.
                if (!CoreClient::connect(paths)) launchServer(paths);
                return serverStatus(paths, true);
            }
            if (action == "stop") {
                if (!stopServer(paths)) throw notRunning(paths);
                printLine(Json::object({{"stopped", true}}));
                return 0;
            }
            if (action == "restart") {
                // The result is ignored so that restart also works when nothing runs. A server
                // that does not stop in time throws, and no second one is launched.
                stopServer(paths);
                launchServer(paths);
                return serverStatus(paths, true);
            }
        }
    }
    if (verb == "kill" && arguments.size() == 2) {
        CoreClient client = connectOrFail(paths);
        printLine(client.call("terminal.kill", Json::object({{"terminal", arguments[1]}})));
        return 0;
    }
    if (verb == "connect" && arguments.size() == 1) return runConnectRelay(paths);
    if (auto found = kTerminalVerbs.find(verb); found != kTerminalVerbs.end()) {
        // Parsed before connecting, so a mistake in the JSON cannot start a server.
        Json parameters = parametersFrom(arguments, 1);
        std::optional<CoreClient> client = CoreClient::connect(paths);
        // Only "start" may launch a server; "list" without one ends in "not-running" and status 1.
        if (!client && found->second) {
            launchServer(paths);
            client = CoreClient::connect(paths);
        }
        if (!client) throw notRunning(paths);
        if (verb == "output") return followOutput(*client, parameters);
        printLine(client->call("terminal." + verb, std::move(parameters)));
        return 0;
    }
    throw CoreFailure("usage", "unknown verb; run \"mustr-core help\"");
}

}  // namespace

int runCommand(const std::vector<std::string>& arguments) {
    try {
        return run(arguments);
    } catch (const CoreFailure& failure) {
        printLine(failure.reply());
        return failure.kind() == "usage" ? kUsage : kFailed;
    } catch (const std::exception& error) {
        // Other exceptions take the same JSON shape, so a caller has one format to read.
        printLine(CoreFailure("internal", error.what()).reply());
        return kFailed;
    }
}

}  // namespace vexo::core
