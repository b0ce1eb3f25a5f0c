// The fake room server streams 1,000 presence updates a second for 10 seconds into a busy room
// that a connection follows over a real WebSocket on loopback: how long each update takes from
// being sent to showing in the connection's presence, and the main thread's share of one core.

#include "JSON.h"
#include "Room/RoomConnection.h"
#include "RoomMessages.h"

#include "Testing/FakeForgely.h"
#include "Testing/FakeHost.h"
#include "Testing/ForgelyAccount.h"
#include "TestSupport/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace chambers::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 1000;
constexpr int seconds = 10;
constexpr int updates = rate * seconds;
constexpr int streamer = 1;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The version a presence entry's working title carries ("Task 1 revision 42"), or 0.
int versionOf(const RoomConnection& connection) {
    auto found = connection.presence().find(session(streamer));
    if (found == connection.presence().end() || !found->second.working) return 0;
    const std::string& working = *found->second.working;
    auto space = working.rfind(' ');
    return space == std::string::npos ? 0 : std::atoi(working.c_str() + space + 1);
}

void PresenceStream(benchmark::State& state) {
    for (auto _ : state) {
        vexo::testing::FakeHost::Fixture fixture;
        vexo::testing::ScratchFolder scratch;
        vexo::testing::FakeForgely forgely{scratch.path() / "forgely", "dev1"};
        auto host = vexo::testing::FakeHost::make();
        host->accountService = std::make_shared<vexo::testing::ForgelyAccount>(forgely, "dev1");
        auto scope = host->makeScope("rooms");
        forgely.rooms().makeProject("dev1/vexo-rooms");
        RoomRef room{"dev1/vexo-rooms", forgely.rooms().addCanvas("dev1/vexo-rooms", "VEXO \u00b7 Bench"), "VEXO \u00b7 Bench"};
        auto connection = RoomConnection::make(room, scope, "VEXO on Bench");

        auto turnUntil = [&](const std::function<bool()>& done) {
            auto giveUp = Clock::now() + std::chrono::seconds(seconds + 60);
            while (!done() && Clock::now() < giveUp) fixture.loop.runUntil(done, std::chrono::milliseconds(20));
            return done();
        };
        connection->connect();
        if (!turnUntil([&] { return connection->status.peek() == RoomConnection::Status::live(); })) {
            state.SkipWithError("the room never went live");
            break;
        }
        const int socket = forgely.rooms().server().connections();
        forgely.rooms().server().sendText(socket, initMessage());
        if (!turnUntil([&] { return connection->records.peek().size() >= static_cast<std::size_t>(recordCount); })) {
            state.SkipWithError("the room's records never came");
            break;
        }

        std::vector<Clock::time_point> sent(updates + 1), applied(updates + 1);
        std::vector<std::string> texts;
        for (int v = 1; v <= updates; ++v) texts.push_back(presenceUpdate(streamer, v));
        int last = 0;
        vexo::rt::Off watching = connection->records.onChange([&] {
            int version = versionOf(*connection);
            if (version > last) {
                auto now = Clock::now();
                for (int v = last + 1; v <= version; ++v) applied[static_cast<std::size_t>(v)] = now;
                last = version;
            }
        });

        std::atomic<bool> streamed = false;
        double cpuBefore = threadSeconds();
        auto wallBefore = Clock::now();
        std::thread sender([&] {
            auto start = Clock::now();
            for (int v = 1; v <= updates; ++v) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * (v - 1) / rate));
                sent[static_cast<std::size_t>(v)] = Clock::now();
                forgely.rooms().server().sendText(socket, texts[static_cast<std::size_t>(v - 1)]);
            }
            streamed = true;
        });
        bool all = turnUntil([&] { return streamed.load() && last == updates; });
        sender.join();
        double cpu = threadSeconds() - cpuBefore;
        double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        watching();

        std::vector<double> delays;
        for (int v = 1; v <= last; ++v)
            delays.push_back(std::chrono::duration<double, std::milli>(applied[static_cast<std::size_t>(v)] -
                                                                       sent[static_cast<std::size_t>(v)])
                                 .count());
        std::sort(delays.begin(), delays.end());
        state.counters["applied"] = last;
        state.counters["all applied"] = all;
        state.counters["median ms"] = delays.empty() ? 0 : delays[delays.size() / 2];
        state.counters["p99 ms"] = delays.empty() ? 0 : delays[delays.size() * 99 / 100];
        state.counters["max ms"] = delays.empty() ? 0 : delays.back();
        state.counters["main thread %"] = 100 * cpu / wall;

        connection->close();
        scope->dispose();
        fixture.loop.runUntilIdle();
    }
}

BENCHMARK(PresenceStream)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace chambers::bench
