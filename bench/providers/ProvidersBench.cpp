// The Codex and Copilot providers over generated homes of 300 threads each, files of 100 KB up to
// 50 MB: a cold listing (a fresh store: database or folder scan, every summary read), a warm
// listing (nothing changed: nothing read but the titles and the links), and a listing after one
// line was appended to the newest thread's file, announced as the host's watcher announces it.
// Each with the process's peak resident memory, which must not follow the size of the largest
// file: compare runs with VEXO_BENCH_LARGEST_MB=5 and the default 50. VEXO_BENCH_LONG_LINE=array
// (or =text) ends the newest thread of each provider in a 20 MB line: a JSON array of numbers (or
// one text), whose peak must stay within twice the text's.

#include "ProviderHomes.h"

#include "CodexStore.h"
#include "CopilotStore.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <memory>

namespace {

using vexo::bench::ProviderHomes;

constexpr std::int64_t listed = 300;

const ProviderHomes& homes() {
    static const ProviderHomes made = [] {
        const char* largest = std::getenv("VEXO_BENCH_LARGEST_MB");
        const char* longLine = std::getenv("VEXO_BENCH_LONG_LINE");  // "array" or "text": 20 MB
        const bool array = longLine && std::string(longLine) == "array";
        ProviderHomes h = ProviderHomes::make(300, largest ? std::strtoul(largest, nullptr, 10) : 50,
                                              longLine ? 20 : 0, array);
        static const auto* kept = new ProviderHomes(h);
        std::atexit([] { kept->remove(); });
        return h;
    }();
    return made;
}

double peakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, std::size_t threads) {
    state.counters["threads"] = static_cast<double>(threads);
    state.counters["homesMB"] = static_cast<double>(homes().totalBytes) / (1024.0 * 1024.0);
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

// One appended turn end, as the CLI appends while it works.
void appendLine(const std::filesystem::path& file, const char* line) { std::ofstream(file, std::ios::app) << line << "\n"; }

std::unique_ptr<vexo::quillbridge::CodexStore> codexStore() {
    return std::make_unique<vexo::quillbridge::CodexStore>(homes().codexHome, homes().codexLinks);
}

std::unique_ptr<vexo::wingman::CopilotStore> copilotStore() {
    return std::make_unique<vexo::wingman::CopilotStore>(homes().copilotHome, homes().copilotSupport);
}

void CodexColdListing(benchmark::State& state) {
    homes();
    std::size_t threads = 0;
    for (auto _ : state) {
        auto store = codexStore();
        threads = store->list(vexo::Date(), listed).size();
    }
    report(state, threads);
}
BENCHMARK(CodexColdListing)->Unit(benchmark::kMillisecond)->Iterations(3);

void CodexWarmListing(benchmark::State& state) {
    auto store = codexStore();
    store->list(vexo::Date(), listed);
    std::size_t threads = 0;
    for (auto _ : state) threads = store->list(vexo::Date(), listed).size();
    report(state, threads);
}
BENCHMARK(CodexWarmListing)->Unit(benchmark::kMillisecond);

void CodexListingAfterOneAppend(benchmark::State& state) {
    auto store = codexStore();
    store->list(vexo::Date(), listed);
    const std::filesystem::path& newest = homes().rollouts.front();
    std::size_t threads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appendLine(newest, R"({"timestamp":"2026-12-01T10:00:06.000Z","type":"event_msg","payload":{"type":"task_complete"}})");
        state.ResumeTiming();
        store->relevant({newest.string()});
        threads = store->list(vexo::Date(), listed).size();
    }
    report(state, threads);
}
BENCHMARK(CodexListingAfterOneAppend)->Unit(benchmark::kMillisecond);

void CopilotColdListing(benchmark::State& state) {
    homes();
    std::size_t threads = 0;
    for (auto _ : state) {
        auto store = copilotStore();
        threads = store->list(vexo::Date(), listed).size();
    }
    report(state, threads);
}
BENCHMARK(CopilotColdListing)->Unit(benchmark::kMillisecond)->Iterations(3);

void CopilotWarmListing(benchmark::State& state) {
    auto store = copilotStore();
    store->list(vexo::Date(), listed);
    std::size_t threads = 0;
    for (auto _ : state) threads = store->list(vexo::Date(), listed).size();
    report(state, threads);
}
BENCHMARK(CopilotWarmListing)->Unit(benchmark::kMillisecond);

void CopilotListingAfterOneAppend(benchmark::State& state) {
    auto store = copilotStore();
    store->list(vexo::Date(), listed);
    const std::filesystem::path& newest = homes().events.front();
    std::size_t threads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        appendLine(newest, R"({"type":"assistant.turn_end","data":{},"timestamp":"2026-12-01T10:00:06.000Z"})");
        state.ResumeTiming();
        store->relevant({newest.string()});
        threads = store->list(vexo::Date(), listed).size();
    }
    report(state, threads);
}
BENCHMARK(CopilotListingAfterOneAppend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
