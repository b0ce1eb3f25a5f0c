#pragma once

// The real host as the program makes it, on a manual clock: plug-in libraries from the output
// folder, a scratch data folder, optionally an engine home whose port file names a load server;
// its main window 1440 × 900 points, read as the headless driver reads it: the window's hosting
// view and every hosting view placed inside it. Main thread.

#include "Host/Host.h"

#include "Kit/MainThread.h"
#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/HostingView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::hourglass {

class WindowHost {
public:
    WindowHost(const std::vector<std::string>& libraries, std::optional<std::uint16_t> loadPort = std::nullopt);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    host::Host& host() { return *host_; }
    // Starts the host and loads its plug-ins; values stored before (`store`) are what they find.
    void start();
    // Runs what is due, then brings every hosting view of the window up to date, as a front
    // drawing the window would.
    void draw();
    // The hosting views of the window, its own first, as they are now.
    std::vector<std::shared_ptr<ui::HostingView>> views();
    // The evaluations of every view of the window so far.
    std::uint64_t evaluations();

    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    rt::MainLoop loop{clock};

private:
    MainThread::Binding binding_{loop};
    vexo::testing::ScratchFolder temporary_;
    std::optional<std::uint16_t> loadPort_;
    std::shared_ptr<host::Host> host_;
};

}  // namespace vexo::hourglass
