// The thread index over 1,000 generated transcripts: a cold index (no cached summaries), a warm
// rescan with nothing changed, and rescans after one transcript grows; with the process's peak
// resident memory, which must not follow the size of the largest transcript.
//
// VEXO_BENCH_LARGEST_MB sets the size of the largest transcript (default 80).

#include "TranscriptCorpus.h"

#include "TranscriptIndex.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using vexo::bench::TranscriptCorpus;
using vexo::strands::TranscriptIndex;

const auto now = std::chrono::system_clock::now();

const TranscriptCorpus& corpus() {
    static const TranscriptCorpus made = [] {
        const char* largest = std::getenv("VEXO_BENCH_LARGEST_MB");
        std::size_t megabytes = largest ? std::strtoul(largest, nullptr, 10) : 80;
        TranscriptCorpus c = TranscriptCorpus::make(1000, {megabytes, 64, 50}, now);
        // Kept apart from the corpus, which is destroyed before handlers registered during its making run.
        static const auto* made = new TranscriptCorpus(c);
        std::atexit([] { made->remove(); });
        return c;
    }();
    return made;
}

std::filesystem::path root() { return corpus().home / "projects"; }

double peakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, const TranscriptIndex& index) {
    state.counters["files"] = static_cast<double>(corpus().files.size());
    state.counters["corpusMB"] = static_cast<double>(corpus().totalBytes) / (1024.0 * 1024.0);
    state.counters["reads"] = static_cast<double>(index.readsForTesting());
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

void ColdIndex(benchmark::State& state) {
    corpus();
    std::unique_ptr<TranscriptIndex> index;
    for (auto _ : state) {
        index = std::make_unique<TranscriptIndex>();
        benchmark::DoNotOptimize(index->scan(root(), {}, std::nullopt, now));
    }
    report(state, *index);
}
BENCHMARK(ColdIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

TranscriptIndex& warmIndex() {
    static TranscriptIndex* index = [] {
        auto* made = new TranscriptIndex;
        made->scan(root(), {}, std::nullopt, now);
        return made;
    }();
    return *index;
}

void WarmRescan(benchmark::State& state) {
    TranscriptIndex& index = warmIndex();
    std::size_t readsBefore = index.readsForTesting();
    for (auto _ : state) benchmark::DoNotOptimize(index.scan(root(), {}, std::nullopt, now));
    report(state, index);
    state.counters["reads"] = static_cast<double>(index.readsForTesting() - readsBefore);
}
BENCHMARK(WarmRescan)->Unit(benchmark::kMillisecond);

// One transcript grows by a line; the scan relists its folder only (as a folder watch asks) or
// every folder (as a refresh asks).
void OneFileGrows(benchmark::State& state) {
    TranscriptIndex& index = warmIndex();
    const std::filesystem::path& file = corpus().files[500];
    std::string folder = file.parent_path().filename().string();
    bool everyFolder = state.range(0) != 0;
    std::size_t readsBefore = index.readsForTesting();
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(file, std::ios::app) << R"({"type":"ai-title","aiTitle":"grown"})" << '\n';
        state.ResumeTiming();
        auto only = everyFolder ? std::nullopt : std::optional(std::set<std::string>{folder});
        benchmark::DoNotOptimize(index.scan(root(), {}, only, now));
    }
    report(state, index);
    state.counters["reads"] = static_cast<double>(index.readsForTesting() - readsBefore) / state.iterations();
}
BENCHMARK(OneFileGrows)->Arg(0)->Arg(1)->ArgName("everyFolder")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
