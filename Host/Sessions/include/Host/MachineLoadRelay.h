#pragma once

// Machine-load samples from the engine to the plug-ins' `onMachineLoad` handlers. The engine keeps
// its latest sample (taken every 5 seconds) and answers a GET on /load of its HTTP port with it;
// while at least one handler is registered and the engine's port is known, the relay asks for it
// as soon as the first handler comes and then every 5 seconds, and calls every handler with each
// sample it receives, on the main thread. An answer that does not come or does not decode is
// skipped; the first failure after a success is logged. Handlers are never called after their
// Off has run.
//
// Made through make() and held by the Host; main thread.

#include "Kit/MachineLoad.h"
#include "Runtime/Cancellation.h"
#include "Runtime/MainLoop.h"
#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::host {

class MachineLoadRelay : public std::enable_shared_from_this<MachineLoadRelay> {
    struct Key {};

public:
    static constexpr std::chrono::seconds interval{5};

    struct Services {
        // The engine's HTTP port, or nothing while it is not known.
        std::function<std::optional<std::uint16_t>()> port;
        std::function<void(const std::string& event, const std::string& message)> log;
    };

    static std::shared_ptr<MachineLoadRelay> make(rt::MainLoop& loop, Services services);
    MachineLoadRelay(Key, rt::MainLoop& loop, Services services);
    ~MachineLoadRelay();

    rt::Off observe(std::function<void(const MachineLoadSample&)> handler);
    // Stops asking; handlers stay registered but hear nothing more.
    void stop();

private:
    void ask();
    void received(const MachineLoadSample& sample);
    void failed(const std::string& why);
    void handlersChanged();

    rt::MainLoop& loop_;
    Services services_;
    rt::ObserverList<const MachineLoadSample&> handlers_;
    rt::Off timer_;
    rt::CancellationSource requests_;
    bool asking_ = false;
    bool stopped_ = false;
    bool failing_ = false;
};

}  // namespace vexo::host
