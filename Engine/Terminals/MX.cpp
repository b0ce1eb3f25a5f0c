// Running the terminal core program's verbs with a time limit and reading its failure replies.

#include "Terminals/MX.h"

#include "Log.h"
#include "Paths.h"

#include "Wire/EngineHome.h"
#include "Wire/JSON.h"

#include "Base/JsonError.h"

namespace vexo::engine::MX {

namespace {

constexpr std::chrono::milliseconds shortLimit{5000};
// Longer than the limit for other verbs; `timeLimit` picks it for "server restart" alone.
constexpr std::chrono::milliseconds restartLimit{25000};
constexpr std::chrono::milliseconds killGrace{1000};
// A verb's reply is one short line; a program that writes without end is cut off here.
constexpr std::size_t maxOutput = 16 * 1024 * 1024;

std::string_view text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Expects {"error": {"kind": "...", "message": "..."}}. If a part is missing or either text isn't
// a string, the reply counts as no failure description at all.
std::optional<Failure> Failure::decode(std::string_view bytes) {
    try {
        const wire::JSON value = wire::JSON::decode(bytes);
        const wire::JSON* error = value["error"];
        if (!error) return std::nullopt;
        const wire::JSON* kind = (*error)["kind"];
        const wire::JSON* message = (*error)["message"];
        if (!kind || !message || !kind->asString() || !message->asString()) return std::nullopt;
        return Failure{{*kind->asString(), *message->asString()}};
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

Program Program::engine() {
    return {Paths::mx(), Paths::engine().core(), std::nullopt, std::nullopt};
}

std::chrono::milliseconds timeLimit(const std::vector<std::string>& arguments) {
    const bool restart = arguments.size() >= 2 && arguments[0] == "server" && arguments[1] == "restart";
    return restart ? restartLimit : shortLimit;
}

// Runs the program once and waits for it, for at most the time limit and the kill grace. A program
// that can't be started gives an empty result, not an exception.
Result run(const Program& program, const std::vector<std::string>& arguments) {
    base::RunRequest request;
    request.command = {program.path, arguments, std::nullopt,
                       program.environment ? wire::CleanEnvironment::forMX(program.session, *program.environment)
                                           : wire::CleanEnvironment::forMX(program.session)};
    // A limit set on the program takes the place of the verb's own.
    request.timeout = program.limitForTesting.value_or(timeLimit(arguments));
    request.killGrace = killGrace;
    request.stopWhen = [](std::span<const std::uint8_t> output) { return output.size() > maxOutput; };

    base::RunResult ran;
    try {
        ran = base::runProcess(request);
    } catch (const std::exception&) {
        return {};
    }
    if (!ran.started) return {};
    // A run cut short is a failure whatever it wrote. Its partial output is handed back but not
    // searched for an error reply, as it may end mid-line. Only a timeout is logged, with the
    // arguments joined, as in "server status --json".
    if (ran.timedOut || ran.stopped) {
        std::string verb;
        for (const std::string& argument : arguments) verb += (verb.empty() ? "" : " ") + argument;
        if (ran.timedOut) Log::event("mx.timeout", {{"verb", verb}, {"limit_ms", request.timeout->count()}});
        return {false, std::move(ran.output), std::nullopt};
    }
    Result result;
    result.ok = ran.status == 0;
    if (!result.ok) {
        // The failure reply is looked for in the standard output first and then in the error
        // output. If neither holds one, `error` stays unset and `ok` alone tells of the failure.
        std::optional<Failure> failure = Failure::decode(text(ran.output));
        if (!failure) failure = Failure::decode(text(ran.error));
        if (failure) result.error = std::move(failure->error);
    }
    // Moved last, because the failure decoding above still reads `ran.output`.
    result.stdout = std::move(ran.output);
    return result;
}

Result run(const std::vector<std::string>& arguments) {
    return run(Program::engine(), arguments);
}

}  // namespace vexo::engine::MX
