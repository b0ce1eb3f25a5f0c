// The load timer: the latest sample, its level-change log, the machine_load answer and the hook answer.
#include "Load/LoadTimer.h"

#include "Log.h"

#include "Wire/LoadSampler.h"
#include "Wire/LoadSources.h"

#include <cstdlib>

namespace vexo::engine {

namespace {

using wire::JSON;
using wire::MachineLoad;

// VEXO_ENGINE_PROC names another /proc to read the load from (a test's fixture machine); unset
// or empty reads this machine's.
wire::SystemLoadPaths loadPaths() {
    wire::SystemLoadPaths paths;
    if (const char* proc = std::getenv("VEXO_ENGINE_PROC"); proc && *proc) paths.proc = proc;
    return paths;
}

}  // namespace

const std::shared_ptr<Load>& Load::shared() {
    // Never destroyed: the ticker thread runs until the process exits.
    static const auto* instance = new std::shared_ptr<Load>(std::make_shared<Load>(
        [sampler = std::make_shared<MachineLoad::Sampler>(wire::makeSystemLoadSources(loadPaths()))] { return sampler->sample(); },
        makeThreadTicker("engine.load", interval),
        [](std::string_view name, JSON::Object fields) { Log::event(name, std::move(fields)); }));
    return *instance;
}

Load::Load(Sample sample, std::unique_ptr<LoadTicker> ticker, LogEvent log)
    : sample_(std::move(sample)), ticker_(std::move(ticker)), log_(std::move(log)) {}

void Load::start() {
    ticker_->start([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->tick();
    });
}

std::optional<MachineLoad> Load::latest() const {
    std::lock_guard guard(lock_);
    return latest_;
}

MachineLoad Load::current() {
    if (std::optional<MachineLoad> stored = latest()) return std::move(*stored);
    return sample_();
}

// Logs a reading whose level differs from the previous sample's reading of the same resource (or that
// had none); on the first tick, every reading that is not ok.
void Load::tick() {
    MachineLoad fresh = sample_();
    std::optional<MachineLoad> previous;
    {
        std::lock_guard guard(lock_);
        previous = std::exchange(latest_, fresh);
    }
    for (const MachineLoad::Reading& reading : fresh.readings) {
        bool changed = reading.level != MachineLoad::Level::ok;
        if (previous) {
            std::optional<MachineLoad::Reading> before = previous->reading(reading.resource);
            changed = !before || before->level != reading.level;
        }
        if (!changed) continue;
        log_("machine.load", JSON::Object{{"resource", JSON(toString(reading.resource))},
                                          {"level", JSON(word(reading.level))},
                                          {"detail", JSON(reading.detail)},
                                          {"sessions", JSON(fresh.sessions)},
                                          {"busy", JSON(fresh.busy)}});
    }
}

Load::ToolAnswer Load::toolAnswer() {
    MachineLoad load = current();
    return {load.report(), load.level()};
}

std::optional<std::string> Load::hookOutput() {
    MachineLoad load = current();
    std::optional<std::string> warning = load.warning();
    if (!warning) return std::nullopt;
    bool deny = load.overloaded();
    JSON::Object inner{{"hookEventName", JSON("PreToolUse")}};
    if (deny) {
        inner["permissionDecision"] = JSON("deny");
        inner["permissionDecisionReason"] = JSON("VEXO held this back. " + *warning);
    } else {
        inner["additionalContext"] = JSON(*warning);
    }
    log_("machine.load.hook", JSON::Object{{"decision", JSON(deny ? "deny" : "context")},
                                           {"level", JSON(word(load.level()))}});
    return JSON::object({{"hookSpecificOutput", JSON(std::move(inner))}}).data();
}

}  // namespace vexo::engine
