// A busy room's messages handled by a connection, its people, presence and notes read after each
// as the room's views read them, next to parsing the same messages alone, in the same run (CPU
// time of this thread a message).

#include "BusyRoom.h"
#include "JSON.h"
#include "Room/RoomConnection.h"
#include "RoomMessages.h"

#include "Testing/FakeHost.h"

#include <benchmark/benchmark.h>

namespace chambers::bench {
namespace {

constexpr int messageCount = 10000;

double cpuMicroseconds() { return threadSeconds() * 1e6; }

void HandleAndRead(benchmark::State& state) {
    vexo::testing::FakeHost::Fixture fixture;
    auto host = vexo::testing::FakeHost::make();
    auto scope = host->makeScope("rooms");
    auto connection = RoomConnection::make({"o/n", 1, "VEXO \u00b7 Bench"}, scope, "VEXO on Bench");
    connection->handle(JSON::parse(initMessage()));
    const std::vector<std::string> messages = messageMix(messageCount);

    double parse = 0, handle = 0;
    std::size_t seen = 0;
    for (auto _ : state) {
        double start = cpuMicroseconds();
        for (const std::string& text : messages) {
            JSON message = JSON::parse(text);
            benchmark::DoNotOptimize(message);
        }
        parse = (cpuMicroseconds() - start) / messageCount;

        start = cpuMicroseconds();
        for (const std::string& text : messages) {
            connection->handle(JSON::parse(text));
            seen += connection->everyone().size() + connection->presence().size() + connection->notes().size();
        }
        handle = (cpuMicroseconds() - start) / messageCount;
    }
    benchmark::DoNotOptimize(seen);
    state.counters["records"] = static_cast<double>(connection->records.peek().size());
    state.counters["parse us"] = parse;
    state.counters["handle+read us"] = handle;
    state.counters["ratio"] = handle / parse;
    scope->dispose();
    fixture.loop.runUntilIdle();
}

BENCHMARK(HandleAndRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace chambers::bench

BENCHMARK_MAIN();
