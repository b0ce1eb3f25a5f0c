#pragma once

// `MXWatch`: a live table of the terminals that the terminal core server hosts. It runs the core
// program's "connect" verb, subscribes to its event stream, applies the snapshot and every event it
// understands, and reconnects by itself whenever the connection process ends or cannot be started
// (one second after an exit, two seconds after a failed start; a "missed" notice ends the
// connection so the next snapshot rebuilds the table).
//
// All connection work runs on one thread of the watch, named after its label. `terminals()` and
// `live()` may be called from any thread; before the first snapshot they wait for it, at most three
// seconds. The owner keeps the watch; destroying it ends the connection process and the thread.

#include "Wire/JSON.h"
#include "Wire/MXTerminal.h"

#include "Base/Process.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wire {

class MXWatch {
public:
    using Terminal = MXTerminal;
    using Message = MXMessage;
    using LogEvent = std::function<void(std::string_view name, JSON::Object fields)>;

    struct Options {
        std::string mx;       // path of the terminal core program
        std::string session;  // terminal core session name (MX_SESSION)
        std::string label;    // name of the watch's thread
        LogEvent log;         // "mx.watch.ended", "mx.watch.failed", "mx.watch.overlong"
        // The environment the program's is made from (CleanEnvironment::forMX); absent: this
        // process's own.
        std::optional<base::Environment> environment;
        std::chrono::milliseconds reconnectAfterExit{1000};
        std::chrono::milliseconds retryAfterFailure{2000};
        std::chrono::milliseconds snapshotWait{3000};
    };

    // A line from the core longer than this is dropped (and logged), so a broken core cannot make
    // the watch grow without end.
    static constexpr std::size_t maxLine = 16 * 1024 * 1024;

    // The line written to "connect" once it runs.
    static constexpr std::string_view subscription =
        R"({"jsonrpc":"2.0","id":1,"method":"events.subscribe","params":{}})";

    // Starts the watch's thread; connects nothing.
    explicit MXWatch(Options options);
    ~MXWatch();
    MXWatch(const MXWatch&) = delete;
    MXWatch& operator=(const MXWatch&) = delete;

    // Returns at once; connects unless already started. A second start does nothing.
    void start();
    // Returns at once; ends the connection, and empties the table and forgets its snapshot.
    void stop();

    // The table's records, in no particular order.
    std::vector<Terminal> terminals() const;
    // The records whose state is exactly "live".
    std::vector<Terminal> live() const;

    // Called on the watch's thread after the table may have changed. Any thread may set it.
    void setOnChange(std::function<void()> onChange);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vexo::wire
