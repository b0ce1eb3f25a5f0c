// The engine-wide event log: the core session name added to every record.

#include "Log.h"

#include "Paths.h"

#include "Runtime/Clock.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace vexo::engine {

namespace {

struct Target {
    std::shared_ptr<wire::JSONLog> log;
    std::string core;
};

// The log's size limits, from VEXO_ENGINE_LOG_BYTES (most bytes in the file before it rotates)
// and VEXO_ENGINE_LOG_KEPT (old files kept); unset or unreadable values keep the defaults.
wire::JSONLog::Limits logLimits() {
    wire::JSONLog::Limits limits;
    const auto number = [](const char* name) -> std::optional<std::uint64_t> {
        const char* text = std::getenv(name);
        if (!text || !*text) return std::nullopt;
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
        if (error != std::errc() || *end != '\0') return std::nullopt;
        return value;
    };
    if (auto bytes = number("VEXO_ENGINE_LOG_BYTES"); bytes && *bytes > 0) limits.fileBytes = *bytes;
    if (auto kept = number("VEXO_ENGINE_LOG_KEPT"); kept && *kept <= 100) limits.keptFiles = static_cast<int>(*kept);
    return limits;
}

std::mutex targetMutex;
// Never destroyed: the load and reaper threads may still log while the process exits.
std::optional<Target>& slot = *new std::optional<Target>();

Target currentTarget() {
    std::lock_guard lock(targetMutex);
    if (!slot) {
        auto clock = rt::Clock::real();
        slot = Target{std::make_shared<wire::JSONLog>(Paths::engine().log(),
                                                      [clock] { return clock->wallNow(); }, logLimits()),
                      Paths::engine().core()};
        // Said once, where the person who started the engine sees it: nothing else would.
        if (int error = slot->log->openError())
            std::fprintf(stderr, "VEXOEngine: can't write the log %s (%s), so this run keeps no log\n",
                         Paths::engine().log().c_str(), std::strerror(error));
    }
    return *slot;
}

}  // namespace

void Log::event(std::string_view name, wire::JSON::Object fields) {
    Target current = currentTarget();
    fields.insert_or_assign("core", wire::JSON(current.core));
    current.log->event(name, std::move(fields));
}

wire::JSONLog& Log::log() {
    return *currentTarget().log;
}

bool Log::flush(std::chrono::milliseconds limit) {
    return currentTarget().log->flush(limit);
}

void Log::useForTesting(std::shared_ptr<wire::JSONLog> log, std::string core) {
    std::lock_guard lock(targetMutex);
    slot = Target{std::move(log), std::move(core)};
}

}  // namespace vexo::engine
