// The thread index over 1,000 generated transcripts: a cold index (no cached summaries), a warm
// rescan with nothing changed, and rescans after one transcript grows; with the process's peak
// resident memory, which must not follow the size of the largest transcript. And read_thread's
// tail reads of a 500 MB transcript on the shared pool, with the resident memory they leave behind
// next to the level before them.
//
// VEXO_BENCH_LARGEST_MB sets the size of the largest transcript (default 80).

#include "TranscriptCorpus.h"

#include "Recent.h"
#include "TranscriptIndex.h"

#include "Runtime/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <vector>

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

// The resident memory now, from /proc (not the peak, which the generators above push up).
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// The 500 MB transcript, written once into its own temporary folder.
const std::filesystem::path& screenshotTranscript() {
    static const std::filesystem::path file = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexo-read-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("Cannot create the benchmark folder");
        std::filesystem::path path = std::filesystem::path(pattern) / "screens.jsonl";
        vexo::bench::writeScreenshotTranscript(path, "/home/dev/code/app", 500u << 20);
        static const std::filesystem::path folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return path;
    }();
    return file;
}

// 20 read_thread calls of 200 messages, as agents make them: at the same time, each reading the
// tail on a thread of the shared pool (the 16 MiB window every time, as the messages are sparse).
void ReadThreadMemory(benchmark::State& state) {
    const std::filesystem::path& file = screenshotTranscript();
    vexo::rt::ThreadPool& pool = vexo::rt::ThreadPool::shared();
    std::promise<void> started;
    pool.execute([&] { started.set_value(); });
    started.get_future().get();
    double idle = residentMegabytes();
    std::size_t messages = 0;
    for (auto _ : state) {
        std::vector<std::future<std::size_t>> calls;
        for (int call = 0; call < 20; ++call) {
            auto reading = std::make_shared<std::promise<std::size_t>>();
            calls.push_back(reading->get_future());
            pool.execute([reading, &file] { reading->set_value(vexo::strands::Recent::messages(file, 200, true).size()); });
        }
        for (auto& call : calls) messages = call.get();
    }
    state.counters["transcriptMB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["idleRSS_MB"] = idle;
    state.counters["afterRSS_MB"] = residentMegabytes();
    state.counters["growth_MB"] = residentMegabytes() - idle;
}
BENCHMARK(ReadThreadMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The pool's threads stop before static destructors run.
    vexo::rt::ThreadPool::shared().shutdown();
    return 0;
}
