#pragma once

// Follows one run's log while the run is open: each pass reads the log page by page from the
// cursor (at once while the service says more lines are ready and the cursor moves on), then the
// run's detail; a second later the next pass, until a detail shows the run no longer open. Every
// line received is kept, in arrival order, its id its place in the log. A failed request shows as
// `error` and the pass is tried again a second later; a successful detail clears it.
//
// Main thread only; made through make(). The follow task holds the feed weakly between passes.

#include "API/ForgelyRepo.h"
#include "API/LogLines.h"
#include "API/Workflows.h"
#include "Model/LogTabState.h"

#include "Kit/Account.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::conveyor {

class LogFeed : public std::enable_shared_from_this<LogFeed> {
    struct Key {};

public:
    static constexpr std::chrono::seconds passInterval{1};

    static std::shared_ptr<LogFeed> make(PluginAccount account, const LogTabState& state);
    LogFeed(Key, PluginAccount account, const LogTabState& state);
    ~LogFeed();
    LogFeed(const LogFeed&) = delete;
    LogFeed& operator=(const LogFeed&) = delete;

    rt::Observable<std::vector<LogLine>> lines;
    rt::Observable<std::optional<RunDetail>> detail;
    rt::Observable<bool> truncated{false};
    rt::Observable<std::optional<std::string>> error;
    rt::Observable<bool> following{true};

    // Starts following (again), ending a follow task already running.
    void start();
    void stop();

    // The cursor of the next page request.
    std::int64_t cursor() const { return after_; }

private:
    static rt::Task<void> follow(std::weak_ptr<LogFeed> weak, rt::CancellationToken token);
    // One pass; whether to go on following.
    static rt::Task<bool> read(std::shared_ptr<LogFeed> feed, rt::CancellationToken token);
    void append(const LogPage& page);

    PluginAccount account_;
    ForgelyRepo repo_;
    std::string run_;
    std::int64_t after_ = 0;
    std::optional<rt::CancellationSource> task_;
    LogLineStore store_;
};

}  // namespace vexo::conveyor
