// Twenty log tabs following twenty running runs of the fake Forgely on loopback, on the real clock:
// a thread of the bench adds 50 lines a second to every run (5 every 100 ms) for 60 seconds
// (VEXO_BENCH_SECONDS shortens it), each tab's view is hosted at 1100 × 700 points and its tree
// brought up to date whenever it needs it, as a front drawing it would.
//
// A line counts as shown once its tab's tree holds it or a later line (the tab stays at its end, so
// rows scrolled past between two draws are never built). Counters: the worst and the 99th
// percentile of the delay from a line's addition to its showing (goal: within 1.5 s, the feed's
// one-second pass and one request), the lines never shown, and the main thread's processor time
// over the run as a share of one core (goal: under 10 %), the bench's own reading of the trees
// left out.

#include "Model/LogFeed.h"
#include "Model/LogTabState.h"
#include "Views/LogView.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Testing/FakeForgely.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeHostAccount.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/HostingView.h"
#include "UI/RenderedTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo::conveyor {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using vexo::testing::FakeForgely;
using vexo::testing::FakeWorkflows;

constexpr int tabs = 20;
constexpr int linesPerBatch = 5;  // every 100 ms: 50 a second
constexpr auto batchInterval = 100ms;
constexpr const char* token = "fgt_bench_live_tabs";

std::chrono::seconds runLength() {
    const char* given = std::getenv("VEXO_BENCH_SECONDS");
    int seconds = given ? std::atoi(given) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 60);
}

std::chrono::nanoseconds threadTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::string runID(int tab) { return "r" + std::to_string(tab); }

// When each line of each run was added, by its number.
struct Additions {
    std::mutex mutex;
    std::vector<std::vector<Steady::time_point>> at = std::vector<std::vector<Steady::time_point>>(tabs);
};

// Adds a batch to every run each 100 ms until `stop`; a line's time is taken before the fake has it.
void produce(FakeForgely& forgely, Additions& additions, const std::atomic<bool>& stop) {
    Steady::time_point next = Steady::now();
    while (!stop) {
        for (int tab = 0; tab < tabs; ++tab) {
            std::vector<FakeWorkflows::LogLine> lines;
            const Steady::time_point now = Steady::now();
            const double wall = static_cast<double>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
            {
                std::lock_guard lock(additions.mutex);
                std::vector<Steady::time_point>& times = additions.at[static_cast<std::size_t>(tab)];
                for (int i = 0; i < linesPerBatch; ++i) {
                    lines.push_back({"build", wall,
                                     R"({"msg":"line )" + std::to_string(times.size()) +
                                         R"( compiled its module","job":"build","step":"compile","level":"info"})"});
                    times.push_back(now);
                }
            }
            forgely.workflows().appendLog("o", "n", runID(tab), lines);
        }
        next += batchInterval;
        std::this_thread::sleep_until(next);
    }
}

// One tab: its feed, its hosted view, and how far its tree has shown the log.
struct Tab {
    std::shared_ptr<LogFeed> feed;
    std::shared_ptr<ui::HostingView> view;
    rt::Off watch;
    bool drawQueued = false;
    std::int64_t shown = 0;  // lines shown so far (the next line to show)
};

// The highest line number in the tree plus one; 0 when none shows.
std::int64_t shownThrough(const ui::RenderedTree& tree) {
    std::int64_t through = 0;
    tree.visit([&](const ui::Element& element) {
        if (element.kind() != ui::NodeKind::text) return;
        const std::string& text = std::get<ui::TextContent>(element.node().content).text;
        if (!text.starts_with("line ")) return;
        std::int64_t number = 0;
        if (std::from_chars(text.data() + 5, text.data() + text.size(), number).ec == std::errc())
            through = std::max(through, number + 1);
    });
    return through;
}

void LiveLogTabs(benchmark::State& state) {
    for (auto _ : state) {
        rt::MainLoop loop;
        MainThread::Binding binding{loop};
        vexo::testing::ScratchFolder scratch;
        FakeForgely forgely{scratch.path() / "forgely"};
        forgely.acceptToken(token);
        forgely.workflows().setPageSize(1000);
        auto host = vexo::testing::FakeHost::make();
        host->settings[{"vexo", "forgely.api"}] = SettingValue(forgely.origin());
        auto account = host::HostAccount::make(loop, vexo::testing::fakeHostAccountServices(*host, scratch.path() / "data"));
        host->accountService = account;
        auto scope = host->makeScope("conveyor");
        rt::spawn(loop, account->saveToken(token));
        if (!loop.runUntil([&] { return account->account().has_value(); })) return state.SkipWithError("no sign-in");

        Additions additions;
        std::vector<Tab> open(tabs);
        std::chrono::nanoseconds reading{0};  // the bench's own reading of the trees
        std::vector<double> delays;
        std::int64_t late = 0;
        auto draw = [&](Tab& tab) {
            tab.drawQueued = false;
            const ui::RenderedTree& tree = tab.view->tree();
            const Steady::time_point now = Steady::now();
            const auto began = threadTime();
            const std::int64_t through = shownThrough(tree);
            if (through > tab.shown) {
                std::lock_guard lock(additions.mutex);
                const std::vector<Steady::time_point>& times = additions.at[static_cast<std::size_t>(&tab - open.data())];
                for (std::int64_t line = tab.shown; line < through; ++line) {
                    const double delay = std::chrono::duration<double>(now - times[static_cast<std::size_t>(line)]).count();
                    delays.push_back(delay);
                    if (delay > 1.5) ++late;
                }
                tab.shown = through;
            }
            reading += threadTime() - began;
        };
        for (int index = 0; index < tabs; ++index) {
            FakeWorkflows::Run run;
            run.id = runID(index);
            run.number = index + 1;
            run.status = "in_progress";
            run.workflow = ".forgely/workflows/CI.yml";
            run.createdAt = static_cast<double>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
            forgely.workflows().addRun("o", "n", run);
            Tab& tab = open[static_cast<std::size_t>(index)];
            const LogTabState tabState{"o", "n", run.id, run.number, "CI"};
            tab.feed = LogFeed::make(scope->account(), tabState);
            tab.view = std::make_shared<ui::HostingView>(withVEXOAppearance(ui::View(LogView(tab.feed, tabState))));
            tab.view->setFrame({{0, 0}, {1100, 700}});
            tab.watch = tab.view->onNeedsUpdate([&loop, &tab, &draw] {
                if (tab.drawQueued) return;
                tab.drawQueued = true;
                loop.post([&tab, &draw] { draw(tab); });
            });
            draw(tab);
            tab.feed->start();
        }

        std::atomic<bool> stop{false};
        const auto cpuBefore = threadTime();
        const auto readingBefore = reading;
        const Steady::time_point began = Steady::now();
        std::thread producer([&] { produce(forgely, additions, stop); });
        const Steady::time_point until = began + runLength();
        loop.runUntil([&] { return Steady::now() >= until; }, runLength() + 1min);
        stop = true;
        producer.join();
        const double seconds = std::chrono::duration<double>(Steady::now() - began).count();
        const auto busy = (threadTime() - cpuBefore) - (reading - readingBefore);

        // The lines added last get their pass too.
        loop.runUntil([&] {
            std::lock_guard lock(additions.mutex);
            for (std::size_t index = 0; index < open.size(); ++index)
                if (open[index].shown < static_cast<std::int64_t>(additions.at[index].size())) return false;
            return true;
        }, 10s);
        std::int64_t added = 0, unshown = 0;
        for (std::size_t index = 0; index < open.size(); ++index) {
            added += static_cast<std::int64_t>(additions.at[index].size());
            unshown += static_cast<std::int64_t>(additions.at[index].size()) - open[index].shown;
        }
        for (Tab& tab : open) {
            tab.feed->stop();
            tab.watch();
        }
        loop.runUntilIdle();
        scope->dispose();

        std::sort(delays.begin(), delays.end());
        auto percentile = [&](double p) {
            return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, static_cast<std::size_t>(p * static_cast<double>(delays.size())))];
        };
        state.counters["lines"] = static_cast<double>(added);
        state.counters["never shown"] = static_cast<double>(unshown);
        state.counters["later than 1.5 s"] = static_cast<double>(late);
        state.counters["median delay s"] = percentile(0.5);
        state.counters["p99 delay s"] = percentile(0.99);
        state.counters["worst delay s"] = delays.empty() ? 0.0 : delays.back();
        state.counters["main thread busy %"] = 100.0 * std::chrono::duration<double>(busy).count() / seconds;
        state.counters["run s"] = seconds;
    }
}
BENCHMARK(LiveLogTabs)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vexo::conveyor
