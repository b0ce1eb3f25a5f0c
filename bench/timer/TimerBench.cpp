// One second's tick of a running timer with its tab open: the clock moves a second and the
// plug-in's toolbar widget, timer tab and tab badge, made as the host makes them, bring their trees
// up to date; next to the same three views hosted bare. Only the ring and the time redraw each
// second, so the two should cost about the same; the counters say how many views re-evaluated.

#include "TimerPlugin.h"
#include "Views/CountdownWidget.h"
#include "Views/TabBadge.h"
#include "Views/TimerPanel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Contributions.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Testing/FakeHost.h"

#include "UI/HostingView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace vexo::hourglass {
namespace {

using namespace std::chrono_literals;
using vexo::testing::FakeHost;

template <class Payload>
const Payload& registered(const FakeHost& host, const std::string& id) {
    return std::get<Payload>(host.registration(id)->contribution.payload);
}

std::shared_ptr<ui::HostingView> hosted(const PluginView& view, PluginView::Sizing sizing) {
    return std::dynamic_pointer_cast<ui::HostingView>(view.makeNSView(sizing));
}

void tick(benchmark::State& state, bool asTheHostMakesThem) {
    FakeHost::Fixture fixture;
    auto host = FakeHost::make();
    auto scope = host->makeScope("timer");
    auto plugin = std::make_shared<TimerPlugin>();
    plugin->activate(scope);
    std::shared_ptr<Countdown> countdown = plugin->countdown();
    countdown->start(600, "Tea");

    std::vector<std::shared_ptr<ui::HostingView>> views;
    if (asTheHostMakesThem) {
        const TabInfo tab{UUID::random(), "timer.panel", "Timer"};
        auto context = TabContext::make(tab, scope->child("tab"), std::nullopt, [](const std::optional<Data>&) {},
                                        [](const std::string&) {});
        views.push_back(hosted(registered<Contribution::ToolbarItem>(*host, "timer.widget").view, PluginView::Sizing::fit));
        views.push_back(hosted(registered<Contribution::TabType>(*host, "timer.panel").view(context), PluginView::Sizing::fill));
        views.push_back(hosted(*registered<Contribution::TabDecoration>(*host, "timer.remaining").decorate(tab),
                               PluginView::Sizing::fit));
    } else {
        for (ui::View view : {ui::View(CountdownWidget{countdown}), ui::View(TimerPanel{countdown}), ui::View(TabBadge{countdown})})
            views.push_back(std::make_shared<ui::HostingView>(withVEXOAppearance(std::move(view))));
    }
    views[1]->setFrame({{0, 0}, {900, 600}});
    for (const auto& view : views) view->tree();
    std::uint64_t before = 0;
    for (const auto& view : views) before += view->evaluationCount();

    for (auto _ : state) {
        fixture.loop.advance(1s);
        for (const auto& view : views) benchmark::DoNotOptimize(view->tree().size());
    }
    std::uint64_t after = 0;
    for (const auto& view : views) after += view->evaluationCount();
    state.counters["evaluations per tick"] = static_cast<double>(after - before) / static_cast<double>(state.iterations());
    scope->dispose();
}

void TimerTickAsTheHostMakesTheViews(benchmark::State& state) { tick(state, true); }
void TimerTickBareViews(benchmark::State& state) { tick(state, false); }

BENCHMARK(TimerTickAsTheHostMakesTheViews)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(TimerTickBareViews)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace vexo::hourglass

BENCHMARK_MAIN();
