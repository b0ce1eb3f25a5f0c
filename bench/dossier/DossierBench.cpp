// The details panel's transcript reading: a cold fold of a 20 MB and a 200 MB transcript (usage on
// replies of repeated message ids, side chains, tools, links, edits, pictures) with the peak memory
// each adds, and the read after one appended record, which folds only the new bytes.

#include "TranscriptCorpus.h"

#include "TranscriptFolds.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using vexo::dossier::TranscriptFolds;

// One detailed transcript of `megabytes`, made once per size and removed at exit.
const fs::path& dossierTranscript(std::size_t megabytes) {
    static std::map<std::size_t, vexo::bench::TranscriptCorpus> corpora;
    auto found = corpora.find(megabytes);
    if (found == corpora.end()) {
        found = corpora.emplace(megabytes, vexo::bench::TranscriptCorpus::make(1, {megabytes}, std::chrono::system_clock::now(), true)).first;
        static const bool cleanup = [] {
            std::atexit([] {
                for (const auto& [size, corpus] : corpora) corpus.remove();
            });
            return true;
        }();
        (void)cleanup;
    }
    return found->second.largest;
}

double dossierPeakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}
void dossierResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

fs::path dossierPasted() { return fs::temp_directory_path() / "vexo-dossier-bench-pasted"; }

void ColdFold(benchmark::State& state) {
    const fs::path& file = dossierTranscript(static_cast<std::size_t>(state.range(0)));
    const auto bytes = static_cast<std::int64_t>(fs::file_size(file));
    double peak = 0;
    for (auto _ : state) {
        dossierResetPeak();
        TranscriptFolds folds(dossierPasted());
        benchmark::DoNotOptimize(folds.fold(file));
        peak = dossierPeakMegabytes();
    }
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["peakMB"] = peak;
}
BENCHMARK(ColdFold)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void AppendedRecord(benchmark::State& state) {
    const fs::path& file = dossierTranscript(200);
    const fs::path copy = file.parent_path() / "appended.jsonl";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    TranscriptFolds folds(dossierPasted());
    folds.fold(copy);
    const std::string record =
        R"({"type":"assistant","message":{"id":"appended","usage":{"input_tokens":3,"output_tokens":4},"content":[{"type":"text","text":"done, see https://example.dev/x"}]}})"
        "\n";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(copy, std::ios::app | std::ios::binary) << record;
        state.ResumeTiming();
        benchmark::DoNotOptimize(folds.fold(copy));
    }
    fs::remove(copy);
}
BENCHMARK(AppendedRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
