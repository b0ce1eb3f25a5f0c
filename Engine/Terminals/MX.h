#pragma once

// `MX`: runs one verb of the terminal core program `mustr-core` ("server status --json",
// "server restart", "kill NAME") and reports how it went. Used by the core check on the loop
// thread and by the reaper on its own thread; nothing is kept between runs.
//
// A run blocks its caller until the program exits, but never for long: a program that has not
// finished within its time limit (5 seconds, 25 for "server restart", which stops one server and
// starts another) is ended (SIGTERM to its process group, SIGKILL one second later), logged as
// "mx.timeout", and counts as a failed run.

#include "Base/Process.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::engine::MX {

// The program's failure reply: {"error": {"kind": ..., "message": ...}}.
struct Failure {
    struct Detail {
        std::string kind;
        std::string message;
        bool operator==(const Detail&) const = default;
    };
    Detail error;

    // Nothing unless the text is a JSON object whose `error` holds the strings `kind` and `message`.
    static std::optional<Failure> decode(std::string_view text);
};

struct Result {
    bool ok = false;                     // the program started and exited with status 0
    std::vector<std::uint8_t> stdout;    // everything it wrote on standard output
    std::optional<Failure::Detail> error;  // its failure reply, when it failed and gave one
};

// Which program runs, for which core session.
struct Program {
    std::string path;
    std::string session;  // MX_SESSION
    // The environment the program's is made from (CleanEnvironment::forMX); absent: this process's.
    std::optional<base::Environment> environment;
    // Replaces the time limit of every run.
    std::optional<std::chrono::milliseconds> limitForTesting;

    // The engine's: "mustr-core" beside the engine, for the engine home's core session.
    static Program engine();
};

// The time limit of a run with these arguments.
std::chrono::milliseconds timeLimit(const std::vector<std::string>& arguments);

// Never throws: a program that cannot start, fails, dies or runs too long gives `ok` false.
Result run(const Program& program, const std::vector<std::string>& arguments);
// The same with the engine's program.
Result run(const std::vector<std::string>& arguments);

}  // namespace vexo::engine::MX
