// The timer and the load icons in the host's own main window, read as the headless driver reads
// it: the real host loads the plug-in libraries, the window is 1440 × 900 points and every hosting
// view in it is brought up to date after each change.
//
//   TimerTickThroughTheHostWindow  a ten-hour "Tea" timer running, its tab open: the clock moves a
//       second and the window is drawn again. Against TimerTickBareViews (TimerBench.cpp), in the
//       same run, this should stay within 1.5 times: only the pill, the dial and the badge redraw.
//   EqualLoadSampleThroughTheHostWindow  the engine's load answer (served from loopback) is the
//       same as the last one: it reaches the load icons and evaluates no view of the window
//       (`evaluations per sample`; `evaluations on a change` shows the count is live).

#include "Countdown/CountdownSaved.h"
#include "LoadServer.h"
#include "WindowHost.h"

#include "Kit/Coding.h"
#include "Kit/Workspace.h"

#include "UI/Driver.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace vexo::hourglass {
namespace {

using namespace std::chrono_literals;
using Level = MachineLoadSample::Level;
using Resource = MachineLoadSample::Resource;

bool shows(const std::vector<std::shared_ptr<ui::HostingView>>& views, const ui::Query& query) {
    for (const auto& view : views)
        if (ui::Rendered(view).find(query).exists()) return true;
    return false;
}

void TimerTickThroughTheHostWindow(benchmark::State& state) {
    WindowHost window({"libHourglass.so"});
    const CountdownSaved running{"Tea", 36000, Running{window.clock->wallNow() + 10h}};
    window.host().store(encodeJSON(running), "timer", "countdown");
    window.start();
    window.host().stages()->openTab("timer.panel", std::nullopt, TabPlacement::focusedPane);
    window.draw();
    // The views as they are with the tab open; a tick must neither add nor replace any.
    const std::vector<std::shared_ptr<ui::HostingView>> views = window.views();
    if (!shows(views, ui::byText("10:00:00"))) state.SkipWithError("the window shows no running timer");

    std::uint64_t before = window.evaluations();
    for (auto _ : state) {
        window.loop.advance(1s);
        for (const auto& view : views) benchmark::DoNotOptimize(view->tree().size());
    }
    if (window.views() != views) state.SkipWithError("a tick changed the window's hosting views");
    state.counters["evaluations per tick"] =
        static_cast<double>(window.evaluations() - before) / static_cast<double>(state.iterations());
    state.counters["hosting views"] = static_cast<double>(views.size());
}
BENCHMARK(TimerTickThroughTheHostWindow)->Unit(benchmark::kMicrosecond)->Iterations(2000);

MachineLoadSample sample(Level memory) {
    MachineLoadSample made;
    made.readings = {{Resource::cpu, Level::ok, "load 1 on 8 cores", std::nullopt, std::nullopt, std::nullopt},
                     {Resource::memory, memory, "31.2 of 32 GB used", std::nullopt, std::nullopt, std::nullopt}};
    made.sessions = 2;
    made.busy = 1;
    return made;
}

void EqualLoadSampleThroughTheHostWindow(benchmark::State& state) {
    LoadServer server;
    server.setSample(sample(Level::warning));
    WindowHost window({"libGauges.so"}, server.port());
    window.start();
    std::uint64_t received = 0;
    rt::Off listening = window.host().machineLoad().observe([&](const MachineLoadSample&) { ++received; });
    // The relay asks every five seconds; each answer is waited for in real time.
    auto next = [&] {
        const std::uint64_t wanted = received + 1;
        window.loop.advance(5s);
        if (!window.loop.runUntil([&] { return received >= wanted; })) state.SkipWithError("no sample arrived");
        window.loop.runUntilIdle();
    };
    next();
    window.draw();
    if (!shows(window.views(), ui::bySymbol("memorychip"))) state.SkipWithError("no memory icon in the toolbar");
    std::uint64_t before = window.evaluations();
    server.setSample(sample(Level::critical));
    next();
    window.draw();
    const std::uint64_t onChange = window.evaluations() - before;

    const std::vector<std::shared_ptr<ui::HostingView>> views = window.views();
    before = window.evaluations();
    for (auto _ : state) {
        next();
        for (const auto& view : views) benchmark::DoNotOptimize(view->tree().size());
    }
    state.counters["evaluations per sample"] =
        static_cast<double>(window.evaluations() - before) / static_cast<double>(state.iterations());
    state.counters["evaluations on a change"] = static_cast<double>(onChange);
    state.counters["samples served"] = static_cast<double>(server.answered());
    listening();
}
BENCHMARK(EqualLoadSampleThroughTheHostWindow)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
}  // namespace vexo::hourglass
