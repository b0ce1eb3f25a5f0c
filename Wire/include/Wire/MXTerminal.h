#pragma once

// The records of the terminal core's event stream: one terminal as the core reports it
// (`MXTerminal`) and one line of the stream (`MXMessage`). Plain values; any thread.
//
// Every field is optional and read from the key of the same name; a key that is missing or null
// is absent, other keys are ignored, and a value of the wrong type fails the whole record (and
// with it the whole line).

#include "Wire/JSON.h"
#include "Wire/TerminalStatus.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wire {

struct MXTerminal {
    struct Foreground {
        std::optional<std::vector<std::string>> argv;
        std::optional<std::string> cwd;
        std::optional<std::int64_t> pid;
        bool operator==(const Foreground&) const = default;
    };

    std::optional<std::string> address;  // the table key
    std::optional<std::string> name;     // the argument of "kill"
    std::optional<std::string> state;    // "live" while it runs; "finished" or "lost" by events
    std::optional<std::map<std::string, std::string>> labels;
    std::optional<std::string> agent;
    std::optional<std::vector<std::string>> argv;
    std::optional<TerminalStatus> status;
    std::optional<Foreground> foreground;
    std::optional<double> status_ms;   // milliseconds since 1970
    std::optional<double> created_ms;  // milliseconds since 1970
    std::optional<std::string> title;
    std::optional<std::string> cwd;

    bool operator==(const MXTerminal&) const = default;

    // Every field present in `other` replaces this record's; `labels`, `status` and `foreground`
    // are replaced whole.
    void merge(const MXTerminal& other);

    static std::optional<MXTerminal> fromJSON(const JSON& value);
};

// One line of the "connect" stream: a snapshot (`result.terminals`) or an event notice.
struct MXMessage {
    struct Event {
        std::string type;
        std::optional<std::string> terminal;  // the terminal's address
        std::optional<MXTerminal> data;
    };

    std::optional<std::vector<MXTerminal>> snapshot;  // `result.terminals`
    std::optional<std::string> method;
    std::optional<Event> params;

    // Nothing when the line is not JSON or does not decode as a whole (a `result` without
    // `terminals`, `params` without `type`, a value of the wrong type).
    static std::optional<MXMessage> decode(std::string_view line);
};

}  // namespace vexo::wire
