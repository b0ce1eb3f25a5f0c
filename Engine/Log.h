#pragma once

// `Log`: the engine's one event log, a JSON-lines file under the user's logs folder named after
// the variant and instance. Every record carries the terminal core session name as `core`. Any
// thread; callers never wait for the disk.

#include "Wire/JSON.h"
#include "Wire/JSONLog.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vexo::engine {

class Log {
public:
    // Sets `core` (replacing a caller's field of that name) and writes the record.
    static void event(std::string_view name, wire::JSON::Object fields = {});

    // The log file writer, made on first use for Paths::engine().log().
    static wire::JSONLog& log();

    // Waits at most `limit` until every record handed over so far is on disk.
    static bool flush(std::chrono::milliseconds limit);

    // Sends the records of every later `event` to `log` with `core` as the session name.
    static void useForTesting(std::shared_ptr<wire::JSONLog> log, std::string core);
};

}  // namespace vexo::engine
