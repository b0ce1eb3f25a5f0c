// Waiting for a plug-in's stored values to be written, through the host when it writes later.

#include "Kit/StoredWrites.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Runtime/Gate.h"

#include <chrono>
#include <memory>

namespace vexo {

StoredWrites::~StoredWrites() = default;

namespace {

rt::Task<std::optional<std::string>> whenWritten(std::shared_ptr<PluginHost> host, std::string plugin) {
    auto* writes = dynamic_cast<StoredWrites*>(host.get());
    if (!writes) co_return std::nullopt;
    struct Outcome {
        explicit Outcome(rt::MainLoop& loop) : written(loop) {}
        rt::Gate written;
        std::optional<std::string> failure;
    };
    auto outcome = std::make_shared<Outcome>(MainThread::loop());
    writes->whenStored(plugin, [outcome](std::optional<std::string> failure) {
        outcome->failure = std::move(failure);
        outcome->written.open();
    });
    // A write is a few milliseconds; the limit only keeps a disk that never answers from holding
    // the caller for good.
    co_await outcome->written.wait(std::chrono::hours(1));
    if (!outcome->written.isOpen()) co_return "its write didn't finish";
    co_return outcome->failure;
}

}  // namespace

rt::Task<std::optional<std::string>> storedValuesWritten(const PluginScope& scope) {
    return whenWritten(scope.host(), scope.pluginID());
}

}  // namespace vexo
