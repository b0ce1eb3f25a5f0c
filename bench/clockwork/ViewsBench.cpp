// The automations screens at scale, in Europe/Berlin on the manual clock:
//   IndexFirstDraw: the index of 1,000 automations (700 simple of every repeat, 300 advanced, some
//     paused, each with stored runs) in a window of 1200 × 800, evaluated and written as HTML from
//     scratch (goal: under 16 ms).
//   IndexRedraw: the same index drawn again after one automation was renamed (evaluation, diff and
//     patch; goal: under 16 ms).
//   RunDetailSecond: the detail of a run of 50 steps with outputs of 20,000 characters, one second
//     later: the evaluation, the diff and the patch the page is sent. Counters: the patch's bytes
//     and operations, and how many of those operations are not a time text (goal: 0).

#include "Page/AutomationIndex.h"
#include "Store/AutomationStore.h"
#include "Views/RunDetail.h"

#include "Kit/AppearanceCenter.h"

#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/HtmlPatch.h"
#include "UI/ViewLoop.h"

#include "Testing/FakeHost.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>

namespace {

using namespace vexo;
using namespace vexo::clockwork;

const Date start = Date{std::chrono::seconds{1767254400}};  // 2026-01-01T08:00:00Z

struct Stage {
    testing::FakeHost::Fixture loop;
    ui::ViewLoopBinding binding{loop.loop};
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("automations");
    std::shared_ptr<AutomationStore> store;

    // `count` automations in a store that makes no runner: none may fall due while a benchmark runs.
    explicit Stage(int count = 1000) {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        loop.clock->setWall(start);
        AutomationStore::Makers makers;
        makers.runner = [](RunnerRequest) -> std::shared_ptr<Runner> { return nullptr; };
        store = AutomationStore::make(scope, makers);
        for (int i = 0; i < count; ++i) {
            Automation added;
            if (i < 700) {
                SimpleAutomation form = SimpleAutomation::make(start);
                form.instructions = "Look at what changed in project " + std::to_string(i) + "\nand write it down";
                form.repeats = allRepeats[static_cast<std::size_t>(i) % allRepeats.size()];
                form.minute = (i * 17) % 1440;
                form.days = {2, 4, 6};
                form.folder = "/work/project-" + std::to_string(i % 40);
                added = store->add(form, Automation::Notify::important);
            } else {
                Automation made = Automation::make("Pipeline " + std::to_string(i),
                                                   {Node::make(NodeKind::manual, {0, 0}, {}, start),
                                                    Node::make(NodeKind::shell, {200, 0}, {}, start)},
                                                   {}, start);
                added = store->add(AutomationFile::of(made));
            }
            if (i % 9 == 0) store->setEnabled(added.id, false);
            Run run = Run::make(std::nullopt, start - std::chrono::hours(i % 48 + 1), true);
            run.ended = run.date + std::chrono::seconds(40);
            run.failed = i % 5 == 0;
            store->replaceRunsForTesting(added.id, {run});
        }
        loop.loop.runUntilIdle();
    }
    ~Stage() { scope->dispose(); }
};

const ui::HtmlOptions options{std::string("1"), {}};

// The index as a window shows it.
std::shared_ptr<ui::HostingView> indexInWindow(const Stage& stage) {
    auto hosting = std::make_shared<ui::HostingView>(ui::View(AutomationIndex(stage.store)));
    hosting->setFrame({{0, 0}, {1200, 800}});
    return hosting;
}

void IndexFirstDraw(benchmark::State& state) {
    Stage stage;
    std::size_t bytes = 0, elements = 0;
    for (auto _ : state) {
        auto hosting = indexInWindow(stage);
        const ui::RenderedTree& tree = hosting->tree();
        std::string page = ui::html(tree, ui::ColorTraits{}, options);
        bytes = page.size();
        elements = tree.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(IndexFirstDraw)->Unit(benchmark::kMillisecond);

void IndexRedraw(benchmark::State& state) {
    Stage stage;
    auto hosting = indexInWindow(stage);
    static_cast<void>(hosting->tree());
    Automation renamed = stage.store->list().peek()[500];
    std::size_t bytes = 0;
    int round = 0;
    for (auto _ : state) {
        renamed.name = "Renamed " + std::to_string(++round);
        stage.store->update(renamed);
        hosting->update();
        ui::HtmlPatch patch = ui::htmlPatch(*hosting->previousTree(), *hosting->currentTree(), hosting->lastChanges(),
                                            ui::ColorTraits{}, options);
        bytes = 0;
        for (const auto& op : patch.ops) bytes += op.html.size();
        benchmark::DoNotOptimize(patch);
    }
    state.counters["patchBytes"] = static_cast<double>(bytes);
}
BENCHMARK(IndexRedraw)->Unit(benchmark::kMillisecond);

void RunDetailSecond(benchmark::State& state) {
    // No automation: the seconds that pass reach no schedule.
    Stage stage{0};
    Run run = Run::make(std::nullopt, start, false);
    std::string output;
    while (output.size() < 20000) output += "line of output from a long command, numbered " + std::to_string(output.size()) + "\n";
    output.resize(20000);
    for (int i = 0; i < 50; ++i) {
        Run::Step step{UUID::random(), "Step " + std::to_string(i), i == 0 ? "manual" : "shell",
                       i == 49 ? Run::State::running : Run::State::done, start + std::chrono::seconds(i),
                       i == 49 ? std::nullopt : std::optional<Date>(start + std::chrono::seconds(i + 1)), std::nullopt, output,
                       std::nullopt, std::nullopt, std::nullopt};
        run.steps.push_back(step);
    }
    auto hosting = std::make_shared<ui::HostingView>(ui::View(RunDetail(stage.store, run)));
    static_cast<void>(ui::html(hosting->tree(), ui::ColorTraits{}, options));
    std::size_t bytes = 0, ops = 0, others = 0;
    for (auto _ : state) {
        stage.loop.clock->advance(std::chrono::seconds(1));
        stage.loop.loop.runUntilIdle();
        hosting->update();
        ui::HtmlPatch patch = ui::htmlPatch(*hosting->previousTree(), *hosting->currentTree(), hosting->lastChanges(),
                                            ui::ColorTraits{}, options);
        bytes = 0;
        others = 0;
        ops = patch.ops.size();
        for (const auto& op : patch.ops) {
            bytes += op.html.size();
            // A time text is one short span: "+12s · 3s", "Running · 1m 2s".
            if (op.html.size() > 400 || op.html.find("vx-text") == std::string::npos) ++others;
        }
        benchmark::DoNotOptimize(patch);
    }
    state.counters["patchBytes"] = static_cast<double>(bytes);
    state.counters["patchOps"] = static_cast<double>(ops);
    state.counters["otherOps"] = static_cast<double>(others);
}
BENCHMARK(RunDetailSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
