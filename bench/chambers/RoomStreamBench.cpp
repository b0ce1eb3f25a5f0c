// The fake room server streams 1,000 presence updates a second for 10 seconds into a busy room
// that a connection follows over a real WebSocket on loopback: how long each update takes from
// being sent to showing in the connection's presence, and the main thread's share of one core.

#include "BusyRoom.h"
#include "Room/RoomConnection.h"
#include "RoomMessages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace chambers::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 1000;
constexpr int seconds = 10;
constexpr int updates = rate * seconds;

// The sender thread stamps each version as it sends it, and the change handler stamps it when it
// shows in the presence. The version number is the index that pairs the two times.
void PresenceStream(benchmark::State& state) {
    for (auto _ : state) {
        BusyRoom busy;
        busy.forgely.rooms().makeProject("dev1/vexo-rooms");
        RoomRef room{"dev1/vexo-rooms", busy.forgely.rooms().addCanvas("dev1/vexo-rooms", "VEXO \u00b7 Bench"), "VEXO \u00b7 Bench"};
        auto connection = RoomConnection::make(room, busy.scope, "VEXO on Bench");
        connection->connect();
        const int socket = busy.fill(*connection);
        if (!socket) {
            state.SkipWithError("the room never filled");
            // SkipWithError does not leave the loop by itself.
            break;
        }

        // Versions count from 1, so slot 0 stays unused. Full size from the start means neither
        // vector moves while the threads write to them.
        std::vector<Clock::time_point> sent(updates + 1), applied(updates + 1);
        std::vector<std::string> texts;
        // Written out beforehand, so building JSON does not disturb the sender's pace.
        for (int v = 1; v <= updates; ++v) texts.push_back(presenceUpdate(streamer, v));
        int last = 0;
        vexo::rt::Off watching = connection->records.onChange([&] {
            int version = streamedVersion(*connection);
            if (version > last) {
                auto now = Clock::now();
                // One change may reveal several versions: going from 4 to 7 gives 5, 6 and 7 the
                // same time. Changes that bring no newer version are ignored.
                for (int v = last + 1; v <= version; ++v) applied[static_cast<std::size_t>(v)] = now;
                last = version;
            }
        });

        std::atomic<bool> streamed = false;
        // Counts the calling thread only, so the sender's and the server's work stay out of the
        // share.
        double cpuBefore = threadSeconds();
        auto wallBefore = Clock::now();
        std::thread sender([&] {
            auto start = Clock::now();
            for (int v = 1; v <= updates; ++v) {
                // Each deadline is measured from the start, so a late send does not push back the
                // rest: version 501 is due at 500,000 µs. The LL matters, as the product nears 10
                // billion and would overflow a 32-bit int.
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * (v - 1) / rate));
                // Stamped before the call, so the delay includes the sending itself.
                sent[static_cast<std::size_t>(v)] = Clock::now();
                busy.forgely.rooms().server().sendText(socket, texts[static_cast<std::size_t>(v - 1)]);
            }
            streamed = true;
        });
        bool all = busy.turnUntil([&] { return streamed.load() && last == updates; });
        // Needed even when the wait gave up, since the thread uses these locals by reference.
        // After it, the send times can be read without a race.
        sender.join();
        double cpu = threadSeconds() - cpuBefore;
        double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        // Stops the handler before the locals it captures go away.
        watching();

        std::vector<double> delays;
        // Versions past the last one seen have no applied time and would give meaningless delays.
        for (int v = 1; v <= last; ++v)
            delays.push_back(std::chrono::duration<double, std::milli>(applied[static_cast<std::size_t>(v)] -
                                                                       sent[static_cast<std::size_t>(v)])
                                 .count());
        // The percentiles below are picked by position: with 10,000 delays, the median is index
        // 5000 and p99 index 9900.
        std::sort(delays.begin(), delays.end());
        state.counters["applied"] = last;
        state.counters["all applied"] = all;
        state.counters["median ms"] = delays.empty() ? 0 : delays[delays.size() / 2];
        state.counters["p99 ms"] = delays.empty() ? 0 : delays[delays.size() * 99 / 100];
        state.counters["max ms"] = delays.empty() ? 0 : delays.back();
        state.counters["main thread %"] = 100 * cpu / wall;

        connection->close();
    }
}

BENCHMARK(PresenceStream)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace chambers::bench
