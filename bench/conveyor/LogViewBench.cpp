// The log view kept at its end as a page of 100 lines arrives (the view evaluated, diffed and
// patched as HTML): holding no line before, so only those 100 after, and holding 1,000,000. Both
// should cost about the same, since only the rows in sight are built.

#include "Views/LogView.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"

#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/HtmlPatch.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace vexo::conveyor {
namespace {

constexpr std::int64_t pageLines = 100;

LogLine benchLine(std::int64_t id, LogLineStore& store) {
    const std::string message = "step " + std::to_string(id) + " compiled the sources of the module and linked them";
    return LogLine(id, LogPage::Line{"build", 1767225600000.0, R"({"msg":")" + message + R"(","job":"build","step":"compile","level":"info"})"}, store);
}

void LogViewAfterAPage(benchmark::State& state) {
    vexo::testing::FakeHost::Fixture fixture;
    auto host = vexo::testing::FakeHost::make();
    auto scope = host->makeScope("runs");
    const LogTabState tab{"o", "n", "r1", 1, "CI"};
    auto feed = LogFeed::make(scope->account(), tab);
    LogLineStore store;
    const LogLine shape = benchLine(0, store);
    std::vector<LogLine> lines;
    const auto held = static_cast<std::size_t>(state.range(0));
    lines.reserve(held + pageLines);
    for (std::int64_t i = 0; i < state.range(0); ++i) lines.push_back(benchLine(i, store));
    feed->lines.set(std::move(lines));

    auto view = std::make_shared<ui::HostingView>(withVEXOAppearance(ui::View(LogView(feed, tab))));
    view->setFrame({{0, 0}, {1100, 700}});
    view->tree();
    const ui::HtmlOptions options{.identities = "b-", .native = {}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Back to the lines held before, drawn, and not counted.
        state.PauseTiming();
        feed->lines.mutate([&](std::vector<LogLine>& shown) { shown.resize(held, shape); });
        view->tree();
        state.ResumeTiming();
        feed->lines.mutate([&](std::vector<LogLine>& shown) {
            for (std::int64_t i = 0; i < pageLines; ++i) shown.push_back(benchLine(static_cast<std::int64_t>(held) + i, store));
        });
        const ui::RenderedTree& tree = view->tree();
        ui::HtmlPatch patch = ui::htmlPatch(*view->previousTree(), tree, view->lastChanges(), ui::ColorTraits{}, options);
        bytes = 0;
        for (const auto& op : patch.ops) bytes += op.html.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["elements"] = static_cast<double>(view->tree().size());
    scope->dispose();
    state.counters["patch bytes"] = static_cast<double>(bytes);
}
BENCHMARK(LogViewAfterAPage)->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace vexo::conveyor
