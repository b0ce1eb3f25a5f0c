// Running the terminal core program's verbs.

#include "Host/TerminalCore.h"

#include "Host/CoreWatch.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Runtime/Background.h"

#include <algorithm>

namespace vexo::host {

namespace {

// Strips spaces, tabs, carriage returns and line feeds from both ends; text made only of these
// gives an empty string, which answerOf skips and runVerb takes as no detail to report.
std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first line of the program's output that reads as JSON.
std::optional<base::Json> answerOf(const std::string& output) {
    // Walks the output line by line and passes over whatever doesn't parse, so plain text printed
    // before the answer does no harm. For "starting\n{\"a\":1}" the first line fails to parse and
    // the second is returned.
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a line feed still counts: end becomes the size, and start = end + 1
        // then ends the loop.
        if (end == std::string::npos) end = output.size();
        std::string line = trimmed(output.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        try {
            return base::parseJson(line);
        } catch (const std::exception&) {
            continue;
        }
    }
    return std::nullopt;
}

}  // namespace

// Drops every variable whose name starts with "CLAUDE", so CLAUDE_CONFIG_DIR goes too, along with
// the host's own session and home. MX_SESSION is set last and overwrites an inherited value, so
// the given session decides.
base::Environment coreEnvironment(base::Environment environment, const std::string& session) {
    std::erase_if(environment, [](const auto& entry) {
        return entry.first.starts_with("CLAUDE") || entry.first == "VEXO_SESSION" || entry.first == "VEXO_HOME";
    });
    environment.insert_or_assign("MX_SESSION", session);
    return environment;
}

TerminalCore::TerminalCore(Options options)
    : program_(std::move(options.program)), environment_(std::move(options.environment)),
      timeout_(options.timeout), session_(std::move(options.session)) {}

// Returns a copy made under the lock, because setSession may replace the string while another
// thread is building a command.
std::string TerminalCore::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

// Affects only commands built afterwards; one already built carries the session in its own
// environment.
void TerminalCore::setSession(std::string session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
}

base::Environment TerminalCore::environment() const { return coreEnvironment(environment_, session()); }

// Two calling forms: "kill" takes the terminal's name as an argument, and every other verb gets a
// final "-", which runVerb reads as the sign to write the params to the program's standard input.
// Either way the environment is fixed here, with the session of this moment.
base::ProcessCommand TerminalCore::command(const std::string& verb, const base::Json& params) const {
    if (verb == "kill") {
        const base::Json* terminal = params.find("terminal");
        std::string name = terminal && terminal->asString() ? *terminal->asString() : std::string();
        return base::ProcessCommand{program_.string(), {verb, name}, std::nullopt, environment()};
    }
    return base::ProcessCommand{program_.string(), {verb, "-"}, std::nullopt, environment()};
}

base::ProcessCommand TerminalCore::connectCommand() const {
    return base::ProcessCommand{program_.string(), {"connect"}, std::nullopt, environment()};
}

// Holds the calling thread until the program answers or the timeout passes; run does the same work
// on a background thread.
base::Json TerminalCore::runBlocking(const std::string& verb, const base::Json& params) const {
    return runVerb(command(verb, params), verb, params, timeout_);
}

rt::Task<base::Json> TerminalCore::run(std::string verb, base::Json params) const {
    // The thread works on copies, so it never depends on this object's life.
    // Named first: GCC 12 destroys a lambda made inside a co_await expression twice.
    auto work = [command = command(verb, params), verb, params, timeout = timeout_] {
        return runVerb(command, verb, params, timeout);
    };
    co_return co_await rt::background(std::move(work));
}

// The arguments end in "start", not "-", so runVerb sends no input and the empty params object
// goes unused. The text "server start" serves only the error messages.
rt::Task<base::Json> TerminalCore::startServer() const {
    auto work = [command = base::ProcessCommand{program_.string(), {"server", "start"}, std::nullopt, environment()},
                 timeout = timeout_] { return runVerb(command, "server start", base::Json::object(), timeout); };
    co_return co_await rt::background(std::move(work));
}

// Runs the program once and turns each way of failing into a CoreError, whose kind is what callers
// such as startTerminal decide by.
base::Json runVerb(const base::ProcessCommand& command, const std::string& verb, const base::Json& params,
                   std::chrono::milliseconds timeout) {
    base::RunRequest request;
    request.command = command;
    // Params reach the program only in the "-" form; if they can't be written as JSON, an empty
    // object is sent.
    if (!command.arguments.empty() && command.arguments.back() == "-") {
        std::string text = base::writeJson(params).value_or("{}");
        request.input = std::vector<std::uint8_t>(text.begin(), text.end());
    }
    request.timeout = timeout;
    base::RunResult result = base::runProcess(request);
    // The checks run from the outside in: a program that never started or ran out of time has no
    // answer worth reading.
    if (!result.started)
        throw CoreError("unavailable", "can't run " + command.executable + ": " + result.launchError.value_or("unknown error"));
    if (result.timedOut) throw CoreError("unavailable", "mustr-core " + verb + " did not answer in time");
    std::optional<base::Json> answer = answerOf(result.outputText());
    // Read before the exit status, so a reported error keeps its own kind. Were the status checked
    // first, a failing start would come out as "unavailable" and startTerminal would never see
    // "exists".
    if (answer)
        if (const base::Json* error = answer->find("error")) {
            const base::Json* kind = error->find("kind");
            const base::Json* message = error->find("message");
            throw CoreError(kind && kind->asString() ? *kind->asString() : "internal",
                            message && message->asString() ? *message->asString() : "mustr-core " + verb + " failed");
        }
    // Both are needed for success: a JSON answer with a non-zero status fails, and so does a zero
    // status without any JSON line.
    if (result.status != 0 || !answer) {
        std::string detail = trimmed(result.errorText());
        throw CoreError("unavailable", "mustr-core " + verb + " failed" + (detail.empty() ? "" : ": " + detail));
    }
    return std::move(*answer);
}

// The three kinds that mean there is no running terminal to act on; startTerminal takes them as
// leave to go on.
bool isGone(const CoreError& error) {
    return error.kind() == "not-found" || error.kind() == "gone" || error.kind() == "not-live";
}

base::Json forTerminal(const std::string& terminal) { return base::Json::object({{"terminal", terminal}}); }

// Appends without looking for the key first, so a key of "terminal" would appear twice.
base::Json forTerminal(const std::string& terminal, const char* key, base::Json value) {
    base::Json params = forTerminal(terminal);
    params.asObject()->push_back({key, std::move(value)});
    return params;
}

// Every terminal starts at 40 rows by 120 columns. Agent, folder and title are left out when
// unset, not sent as null.
base::Json startParams(const TerminalStart& start) {
    base::JsonObject environment;
    for (const auto& [name, value] : start.environment) environment.push_back({name, value});
    base::JsonObject labels;
    for (const auto& [name, value] : start.labels) labels.push_back({name, value});
    base::JsonArray argv(start.argv.begin(), start.argv.end());
    base::Json params = base::Json::object({{"name", start.name},
                                            {"argv", std::move(argv)},
                                            {"env", std::move(environment)},
                                            {"labels", std::move(labels)},
                                            {"rows", 40},
                                            {"cols", 120}});
    base::JsonObject& members = *params.asObject();
    if (start.agent) members.push_back({"agent", *start.agent});
    if (start.cwd) members.push_back({"cwd", *start.cwd});
    if (start.title) members.push_back({"title", *start.title});
    return params;
}

// The shared pointers and the start are taken by value, so they live in the coroutine's frame
// across each co_await, whatever the caller lets go of meanwhile.
rt::Task<StartedTerminal> startTerminal(std::shared_ptr<const TerminalCore> core, std::shared_ptr<CoreWatch> watch,
                                        TerminalStart start) {
    // When the watch isn't following yet, the server is started first and then followed, both
    // before the terminal's own start.
    if (!watch->following()) {
        rt::Task<base::Json> starting = core->startServer();
        co_await std::move(starting);
        rt::Task<void> following = watch->followServer(std::chrono::seconds(10));
        co_await std::move(following);
    }
    const base::Json params = startParams(start);
    const base::Json named = forTerminal(start.name);
    // At most two starts are tried. If a finished terminal holds the name, the first start fails
    // with "exists", get and kill clear it, and the second start runs; a second "exists" is thrown
    // to the caller.
    for (int attempt = 0;; ++attempt) {
        try {
            rt::Task<base::Json> starting = core->run(CoreVerb::start, params);
            base::Json record = co_await std::move(starting);
            co_return StartedTerminal{std::move(record), false};
        } catch (const CoreError& error) {
            if (error.kind() != "exists" || attempt > 0) throw;
        }
        // A terminal has that name: a live one is kept; a finished one makes room.
        try {
            rt::Task<base::Json> getting = core->run(CoreVerb::get, named);
            base::Json record = co_await std::move(getting);
            // The true tells the caller that the terminal was already running: it is returned as
            // found, and the requested argv and environment aren't applied to it.
            if (record.stringAt("state") == "live") co_return StartedTerminal{std::move(record), true};
            // Uses the address from the record just read, falling back on the name when the record
            // has none.
            rt::Task<base::Json> killing = core->run(CoreVerb::kill, forTerminal(record.stringAt("address").value_or(start.name)));
            co_await std::move(killing);
        } catch (const CoreError& error) {
            // The terminal may vanish between the failed start and the get or kill. The name is
            // then free, which is all the retry needs; other errors end the start.
            if (!isGone(error)) throw;
        }
    }
}

}  // namespace vexo::host
