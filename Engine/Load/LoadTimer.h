// `Load`: the engine's load timer. It samples the machine every 5 seconds on its own thread
// ("engine.load"), keeps the latest sample behind a lock, logs level changes, and gives the server
// the answers it serves itself: the `machine_load` tool result and the pre-tool-use hook answer.
//
// One shared instance, `Load::shared()`, made on first use and kept to the end of the process. The
// server's loop thread calls `toolAnswer()` and `hookOutput()`; the lock is held only to copy or
// replace the latest sample, never while sampling or logging. The tool's description for
// "tools/list" is `wire::MachineLoad::tool()`, its name `wire::MachineLoad::toolName` and the
// "initialize" instructions `wire::MachineLoad::instructions`.
#pragma once

#include "Wire/JSON.h"
#include "Wire/MachineLoad.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::engine {

// Calls `tick` at once and then every interval, one call at a time, until destroyed.
class LoadTicker {
public:
    virtual ~LoadTicker() = default;
    virtual void start(std::function<void()> tick) = 0;
};

// A ticker on a thread of its own named `name`. A tick that runs long delays the next one; missed
// deadlines are not made up. Destroying it waits for a running tick, unless it is destroyed from
// inside that tick, in which case the thread ends by itself once the tick returns.
std::unique_ptr<LoadTicker> makeThreadTicker(std::string name, std::chrono::milliseconds interval);

class Load : public std::enable_shared_from_this<Load> {
public:
    using Sample = std::function<wire::MachineLoad()>;
    using LogEvent = std::function<void(std::string_view name, wire::JSON::Object fields)>;

    static constexpr std::chrono::seconds interval{5};

    // Sampling this machine, ticking on "engine.load" every 5 seconds, logging to the engine's log.
    static const std::shared_ptr<Load>& shared();

    // `sample` takes one sample (any thread, possibly two at once); `log` writes one log event.
    Load(Sample sample, std::unique_ptr<LoadTicker> ticker, LogEvent log);
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    // Starts the ticker; the first tick runs at once. Call once.
    void start();

    // The latest sample of the timer; nothing until the first tick has finished.
    std::optional<wire::MachineLoad> latest() const;
    // The latest sample, or, before the first tick has finished, a fresh one that is not stored.
    wire::MachineLoad current();

    // The `machine_load` answer: the report of the current sample and its overall level (for the
    // server's "mcp.call" log line).
    struct ToolAnswer {
        std::string text;
        wire::MachineLoad::Level level;
    };
    ToolAnswer toolAnswer();

    // The body of the hook answer (a GET on /load/hook, answered "200 OK"), or nothing when no
    // reading is strained, in which case the answer has no body.
    std::optional<std::string> hookOutput();

private:
    void tick();

    Sample sample_;
    std::unique_ptr<LoadTicker> ticker_;
    LogEvent log_;
    mutable std::mutex lock_;
    std::optional<wire::MachineLoad> latest_;
};

}  // namespace vexo::engine
