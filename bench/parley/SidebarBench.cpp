// The threads sidebar over 5,000 threads, 100 of them waiting: one thread's activity changes and
// the sidebar's tree is brought up to date (goal: under 2 ms).
//   ActivityChange/ShownRow: a thread among the 40 shown under "Threads" starts and stops working.
//   ActivityChange/StartsWaiting: that thread starts and stops waiting, moving between sections.
//   ActivityChange/HiddenRow: a thread beyond the shown 40 starts and stops working.
//   ActivityChange/Project: as ShownRow with a project focused that holds half the threads, under
//     the project's lead row.
// Counters: rows whose body ran again and elements of the tree, per change.
//   ScopedItems: the store's scoped list alone, which the sidebar reads on every change.

#include "ChatStage.h"

#include "Sidebar/ChatRow.h"
#include "Sidebar/ChatSidebar.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

#include <string>

namespace {

using namespace vexo;
using namespace vexo::parley;
using namespace std::chrono_literals;

constexpr std::size_t threadCount = 5'000;
constexpr std::size_t waitingEvery = threadCount / 100;

struct Sidebar : bench::ChatStage {
    std::optional<ui::Rendered> tree;

    explicit Sidebar(bool project) {
        const base::Date now = fixture.clock->wallNow();
        std::vector<ChatItem> items;
        for (std::size_t i = 0; i < threadCount; ++i) {
            std::optional<SessionActivity> activity;
            if (i % waitingEvery == waitingEvery - 1) activity = SessionActivity::blocked("permission");
            else if (i % 7 == 0) activity = SessionActivity::idle();
            const std::string folder = i % 2 ? "/work/app/part" + std::to_string(i % 13) : "/srv/other" + std::to_string(i % 5);
            items.push_back(ChatItem{.id = "thread-" + std::to_string(i),
                                     .title = "Thread number " + std::to_string(i) + " about a part of the build",
                                     .folder = folder,
                                     .updated = now - std::chrono::minutes(i),
                                     .activity = activity});
        }
        store->items.set(std::move(items));
        if (project) store->focused.set(Project{"/work/app"});
        ui::EnvironmentValues values;
        values.set(vexoAppearance, Appearance::system());
        tree = ui::render(ui::View(ChatSidebar(store)), values, ui::Size{260, 900});
        static_cast<void>(tree->tree());
        fixture.loop.runUntilIdle();
    }
    ~Sidebar() {
        tree.reset();
        store->stopAll();
    }

    // The first thread of the store's scoped items that is not waiting, after `skip` others.
    std::size_t quietIndex(std::size_t skip) const {
        const std::vector<ChatItem>& items = store->items.peek();
        const bool scoped = store->focused.peek().has_value();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (scoped && !items[i].folder->starts_with("/work/app")) continue;
            if (items[i].activity && items[i].activity->state() == SessionActivity::State::blocked) continue;
            if (skip-- == 0) return i;
        }
        return 0;
    }
};

const auto rowsEvaluated = &bench::rowsEvaluated<ChatRow>;

enum class Change { shownRow, startsWaiting, hiddenRow, project };

void ActivityChange(benchmark::State& state, Change change) {
    Sidebar sidebar(change == Change::project);
    const std::size_t index = sidebar.quietIndex(change == Change::hiddenRow ? 200 : 10);
    const SessionActivity busy = change == Change::startsWaiting ? SessionActivity::blocked("question") : SessionActivity::working();
    std::size_t rows = 0;
    std::size_t changes = 0;
    vexo::rt::Off counting = sidebar.tree->host().onUpdate([&] { rows += rowsEvaluated(*sidebar.tree->host().currentTree()); });
    for (auto _ : state) {
        sidebar.store->items.mutate([&](std::vector<ChatItem>& items) {
            ChatItem& item = items[index];
            item.activity = item.activity == busy ? std::nullopt : std::optional(busy);
        });
        benchmark::DoNotOptimize(sidebar.tree->tree().size());
        ++changes;
    }
    counting();
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(changes);
    state.counters["elements"] = static_cast<double>(sidebar.tree->tree().size());
}
BENCHMARK_CAPTURE(ActivityChange, ShownRow, Change::shownRow)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK_CAPTURE(ActivityChange, StartsWaiting, Change::startsWaiting)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK_CAPTURE(ActivityChange, HiddenRow, Change::hiddenRow)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK_CAPTURE(ActivityChange, Project, Change::project)->Unit(benchmark::kMillisecond)->Iterations(400);

// The store's share of each change: the scoped list the sidebar reads (goal: a fraction of the above).
void ScopedItems(benchmark::State& state) {
    Sidebar sidebar(false);
    for (auto _ : state) benchmark::DoNotOptimize(sidebar.store->scopedItemRefs().size());
}
BENCHMARK(ScopedItems)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) { return vexo::parley::bench::runBenchmarks(argc, argv); }
