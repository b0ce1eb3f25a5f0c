// A room tab on the busy room (300 notes, 40 people), made as the plug-in makes it and hosted
// headless. Per presence update: the tab brought up to date, next to the people column alone, in
// the same run (the notes board is not evaluated again while its notes are unchanged). Then the
// fake room server sends 1,000 presence updates a second for 10 seconds over loopback while the
// tab is brought up to date once a loop turn after a change, as the web front does: how soon each
// update is in the tab's tree, how many redraws that took, and the main thread's share of a core.

#include "BusyRoom.h"
#include "JSON.h"
#include "Room/RoomConnection.h"
#include "RoomHub.h"
#include "RoomMessages.h"
#include "Tab/RoomTabModel.h"
#include "Tab/RoomTabState.h"
#include "Tab/RoomView.h"
#include "Views/HereNow.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/TabContext.h"
#include "UI/HostingView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace chambers::bench {
namespace {

using Clock = std::chrono::steady_clock;
using vexo::ui::HostingView;

// The busy room joined through a room tab, as the plug-in opens one.
struct RoomTab {
    BusyRoom busy;
    std::shared_ptr<RoomHub> hub = RoomHub::make(busy.scope);
    std::shared_ptr<RoomTabModel> model;
    std::shared_ptr<RoomConnection> connection;
    int socket = 0;

    RoomTab() {
        auto tab = vexo::TabContext::make(vexo::TabInfo{vexo::UUID::random(), "rooms.room", "Room"}, busy.scope,
                                          RoomTabState{"Bench"}.encoded(), [](const std::optional<vexo::Data>&) {},
                                          [](const std::string&) {});
        model = RoomTabModel::make("Bench", hub, tab);
        if (!busy.turnUntil([&] { return model->phase.peek().kind == RoomTabModel::Phase::Case::open; })) return;
        connection = model->connection.peek();
        socket = busy.fill(*connection);
    }
    ~RoomTab() {
        model->dispose();
        hub->closeAll();
    }

    static std::shared_ptr<HostingView> hosted(vexo::ui::View view, vexo::ui::Size size) {
        auto hosting = std::make_shared<HostingView>(vexo::withVEXOAppearance(std::move(view)));
        hosting->setFrame({{0, 0}, size});
        hosting->tree();
        return hosting;
    }
};

void RoomTabPerUpdate(benchmark::State& state) {
    constexpr int updates = 2000;
    for (auto _ : state) {
        RoomTab room;
        if (!room.socket) {
            state.SkipWithError("the room never filled");
            break;
        }
        auto tab = RoomTab::hosted(RoomView{room.model}, {1100, 700});
        auto people = RoomTab::hosted(HereNow{room.connection}, {250, 700});
        std::vector<JSON> messages;
        for (int v = 1; v <= 2 * updates; ++v) messages.push_back(JSON::parse(presenceUpdate(1 + v % (peopleCount - 1), v)));

        // Each view is brought up to date after every update; the other one is left stale.
        auto measure = [&](HostingView& view, int from) {
            const std::uint64_t evaluations = view.evaluationCount();
            double rendering = 0;
            for (int i = from; i < from + updates; ++i) {
                room.connection->handle(messages[static_cast<std::size_t>(i)]);
                const double start = threadSeconds();
                benchmark::DoNotOptimize(view.tree().size());
                rendering += threadSeconds() - start;
            }
            return std::pair{rendering * 1e6 / updates, static_cast<double>(view.evaluationCount() - evaluations) / updates};
        };
        auto [tabMicroseconds, tabEvaluations] = measure(*tab, 0);
        auto [peopleMicroseconds, peopleEvaluations] = measure(*people, updates);
        state.counters["tab us"] = tabMicroseconds;
        state.counters["people us"] = peopleMicroseconds;
        state.counters["ratio"] = tabMicroseconds / peopleMicroseconds;
        state.counters["tab evaluations"] = tabEvaluations;
        state.counters["people evaluations"] = peopleEvaluations;
    }
}

void RoomTabStream(benchmark::State& state) {
    constexpr int rate = 1000, seconds = 10, updates = rate * seconds;
    for (auto _ : state) {
        RoomTab room;
        if (!room.socket) {
            state.SkipWithError("the room never filled");
            break;
        }
        auto tab = RoomTab::hosted(RoomView{room.model}, {1100, 700});
        vexo::rt::MainLoop& loop = room.busy.fixture.loop;

        std::vector<Clock::time_point> sent(updates + 1), shown(updates + 1);
        int last = 0, redraws = 0;
        std::vector<vexo::rt::Off> watching;
        watching.push_back(tab->onNeedsUpdate([&] {
            loop.post([&] {
                if (tab->needsUpdate()) tab->update();
            });
        }));
        watching.push_back(tab->onUpdate([&] {
            ++redraws;
            const int version = streamedVersion(*room.connection);
            const auto now = Clock::now();
            for (int v = last + 1; v <= version; ++v) shown[static_cast<std::size_t>(v)] = now;
            last = std::max(last, version);
        }));

        std::vector<std::string> texts;
        for (int v = 1; v <= updates; ++v) texts.push_back(presenceUpdate(streamer, v));
        std::atomic<bool> streamed = false;
        const double cpuBefore = threadSeconds();
        const auto wallBefore = Clock::now();
        std::thread sender([&] {
            const auto start = Clock::now();
            for (int v = 1; v <= updates; ++v) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * (v - 1) / rate));
                sent[static_cast<std::size_t>(v)] = Clock::now();
                room.busy.forgely.rooms().server().sendText(room.socket, texts[static_cast<std::size_t>(v - 1)]);
            }
            streamed = true;
        });
        const bool all = room.busy.turnUntil([&] { return streamed.load() && last == updates; });
        sender.join();
        const double cpu = threadSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        for (vexo::rt::Off& off : watching) off();

        std::vector<double> delays;
        for (int v = 1; v <= last; ++v)
            delays.push_back(std::chrono::duration<double, std::milli>(shown[static_cast<std::size_t>(v)] -
                                                                       sent[static_cast<std::size_t>(v)])
                                 .count());
        std::sort(delays.begin(), delays.end());
        state.counters["shown"] = last;
        state.counters["all shown"] = all;
        state.counters["redraws"] = redraws;
        state.counters["median ms"] = delays.empty() ? 0 : delays[delays.size() / 2];
        state.counters["p99 ms"] = delays.empty() ? 0 : delays[delays.size() * 99 / 100];
        state.counters["max ms"] = delays.empty() ? 0 : delays.back();
        state.counters["main thread %"] = 100 * cpu / wall;
    }
}

BENCHMARK(RoomTabPerUpdate)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(RoomTabStream)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace chambers::bench
