// The chat's transcript reading: a cold fold of a 100 MB transcript (large tool results, base64
// screenshots and pasted pictures) with the peak memory it adds; one 2 KB line appended to a
// followed transcript of 10 MB and of 100 MB, from the append to the feed's observers; and a pass
// that finds nothing new.
//
// VEXO_BENCH_TRANSCRIPT_MB sets the size of the large transcript (default 100).

#include "TranscriptCorpus.h"

#include "Feed/TranscriptFeed.h"

#include "Transcripts/Locate.h"
#include "Transcripts/Reader.h"

#include "Runtime/MainLoop.h"
#include "Runtime/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using vexo::transcripts::Reader;

const std::string benchFolder = "/home/dev/code/chat";

std::size_t largeMegabytes() {
    const char* size = std::getenv("VEXO_BENCH_TRANSCRIPT_MB");
    return size ? std::strtoul(size, nullptr, 10) : 100;
}

// A Claude Code home in a temporary folder with the transcripts "large" and "small" (10 MB) of one
// project; removed at exit.
const fs::path& benchHome() {
    static const fs::path home = [] {
        std::string pattern = (fs::temp_directory_path() / "vexo-parley-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("Cannot create the benchmark folder");
        fs::path made = pattern;
        fs::path project = made / "projects" / vexo::transcripts::Locate::dir(benchFolder);
        fs::create_directories(project);
        vexo::bench::writeScreenshotTranscript(project / "large.jsonl", benchFolder, largeMegabytes() << 20);
        vexo::bench::writeScreenshotTranscript(project / "small.jsonl", benchFolder, 10 << 20);
        static const fs::path kept = made;
        std::atexit([] { fs::remove_all(kept); });
        ::setenv("CLAUDE_CONFIG_DIR", made.c_str(), 1);
        return made;
    }();
    return home;
}

fs::path transcript(const std::string& name) {
    return benchHome() / "projects" / vexo::transcripts::Locate::dir(benchFolder) / (name + ".jsonl");
}

// The peak resident memory since the last reset, in megabytes; a reset starts it at the present level.
double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

void ColdFold(benchmark::State& state) {
    fs::path file = transcript("large");
    std::size_t bytes = fs::file_size(file);
    double growth = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double before = residentMegabytes();
        resetPeak();
        state.ResumeTiming();
        Reader reader("claude");
        auto content = reader.fold(file);
        entries = content ? content->entries.size() : 0;
        benchmark::DoNotOptimize(content);
        state.PauseTiming();
        growth = std::max(growth, peakMegabytes() - before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["transcriptMB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["peakGrowthMB"] = growth;
}
BENCHMARK(ColdFold)->Unit(benchmark::kMillisecond)->Iterations(3);

// One 2 KB line appended to a transcript the feed follows, until the feed's observers see it.
void AppendedLine(benchmark::State& state, const std::string& name) {
    fs::path source = transcript(name);
    fs::path file = source.parent_path() / ("followed-" + name + ".jsonl");
    fs::copy_file(source, file, fs::copy_options::overwrite_existing);
    const std::string line = R"({"type":"assistant","message":{"model":"claude-x","content":[{"type":"text","text":")" +
                             std::string(1950, 'w') + "\"}]}}\n";
    vexo::rt::MainLoop loop;
    vexo::parley::TranscriptFeed feed(loop, "followed-" + name, benchFolder, "claude");
    if (!loop.runUntil([&] { return feed.version.peek() > 0; }, std::chrono::minutes(5))) {
        state.SkipWithError("the feed did not read the transcript");
        return;
    }
    std::ofstream out(file, std::ios::app | std::ios::binary);
    for (auto _ : state) {
        std::uint64_t seen = feed.version.peek();
        out << line << std::flush;
        feed.read();
        loop.runUntil([&] { return feed.version.peek() != seen; }, std::chrono::seconds(10));
    }
    feed.stop();
    state.counters["transcriptMB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
    fs::remove(file);
}
BENCHMARK_CAPTURE(AppendedLine, 10MB, std::string("small"))->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_CAPTURE(AppendedLine, 100MB, std::string("large"))->Unit(benchmark::kMicrosecond)->Iterations(200);

// A pass over a followed transcript that gained nothing: an open, a status read and a close.
void IdlePass(benchmark::State& state) {
    fs::path file = transcript("large");
    Reader reader("claude");
    reader.fold(file);
    for (auto _ : state) benchmark::DoNotOptimize(reader.fold(file));
}
BENCHMARK(IdlePass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchHome();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The pool's threads stop before static destructors run.
    vexo::rt::ThreadPool::shared().shutdown();
    return 0;
}
