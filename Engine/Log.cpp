// The engine-wide event log: the core session name added to every record.

#include "Log.h"

#include "Paths.h"

#include "Runtime/Clock.h"

#include <mutex>
#include <optional>

namespace vexo::engine {

namespace {

struct Target {
    std::shared_ptr<wire::JSONLog> log;
    std::string core;
};

std::mutex targetMutex;
// Never destroyed: the load and reaper threads may still log while the process exits.
std::optional<Target>& slot = *new std::optional<Target>();

Target currentTarget() {
    std::lock_guard lock(targetMutex);
    if (!slot) {
        auto clock = rt::Clock::real();
        slot = Target{std::make_shared<wire::JSONLog>(Paths::engine().log(),
                                                      [clock] { return clock->wallNow(); }),
                      Paths::engine().core()};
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
