// How fast JSON lines become our value tree, next to simdjson's own DOM parser and jq, on a
// 100 MB transcript-like file made in a temporary folder.

#include "TranscriptFile.h"

#include "Base/Json.h"
#include "Base/JsonLines.h"
#include "Base/JsonParser.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Measures three parsers on the same file and prints a summary of their best rates. main writes
// the transcript, loads it into memory with spare room at the end and points the global fixture at
// it before the benchmarks start. The two in-process parsers go through that memory line by line
// and walk each result, while jq reads the file itself in a child process. The reporter gathers
// rates and errors as runs finish, and printSummary reads them afterwards. The file must stay
// until jq has run, so the folder is removed last.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using vexo::base::Json;
using vexo::base::kJsonPadding;

// Decimal megabytes, the same unit as the summary's rates. The file may run over by part of its
// last record.
constexpr std::size_t kFileBytes = 100 * 1000 * 1000;

struct Fixture {
    fs::path folder;
    fs::path file;
    std::string bytes;  // the whole file, with padding after it
};

// Points at a local of main, so it is valid only while the benchmarks run inside main.
Fixture* fixture = nullptr;

// Visits every node so no parse is optimised away.
struct Walk {
    std::size_t nodes = 0;
    std::size_t stringBytes = 0;

    // Counts a node for each value and adds up the bytes of strings and keys. {"a":["bc",1]} gives
    // 4 nodes (object, array, string, number) and 3 string bytes. Recursion goes as deep as the
    // nesting.
    void tree(const Json& json) {
        ++nodes;
        if (const std::string* s = json.asString()) {
            stringBytes += s->size();
        } else if (const vexo::base::JsonArray* array = json.asArray()) {
            for (const Json& element : *array) tree(element);
        } else if (const vexo::base::JsonObject* object = json.asObject()) {
            for (const vexo::base::JsonMember& member : *object) {
                stringBytes += member.key.size();
                tree(member.value);
            }
        }
    }

    // Keeps the same counts as tree, so both parsers are charged for the same kind of visit. The
    // unchecked value_unsafe calls rely on the switch having established the type first.
    void dom(simdjson::dom::element element) {
        ++nodes;
        switch (element.type()) {
        case simdjson::dom::element_type::STRING: stringBytes += element.get_string_length().value_unsafe(); break;
        case simdjson::dom::element_type::ARRAY: {
            simdjson::dom::array array = element.get_array().value_unsafe();
            for (simdjson::dom::element child : array) dom(child);
            break;
        }
        case simdjson::dom::element_type::OBJECT: {
            simdjson::dom::object object = element.get_object().value_unsafe();
            for (simdjson::dom::key_value_pair field : object) {
                stringBytes += field.key.size();
                dom(field.value);
            }
            break;
        }
        default: break;
        }
    }
};

void BM_ValueTree(benchmark::State& state) {
    vexo::base::JsonParser parser;
    std::string_view text(fixture->bytes);
    for (auto _ : state) {
        Walk walk;
        std::size_t bad = 0;
        vexo::base::JsonLineReader lines(parser, text, kJsonPadding);
        while (lines.next()) {
            // A bad line is counted and reading goes on; the error is reported once after the
            // pass, outside the per-line work.
            if (std::optional<Json> record = lines.tryParse()) {
                walk.tree(*record);
            } else {
                ++bad;
            }
        }
        if (bad) state.SkipWithError("a line did not parse");
        benchmark::DoNotOptimize(walk);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SimdjsonDom(benchmark::State& state) {
    simdjson::dom::parser parser;
    std::string_view text(fixture->bytes);
    for (auto _ : state) {
        Walk walk;
        std::size_t start = 0;
        while (start < text.size()) {
            // With "{}\n[]\n" the lines are bytes 0 to 2 and 3 to 5, and start then reaches 6, the
            // size, which ends the loop. A last line without a newline runs to the end of the
            // text.
            const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
            std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
            simdjson::dom::element root;
            // false stops simdjson from copying the line into a padded buffer of its own. It may
            // therefore read past the line's end, which falls in the following lines or, for the
            // last ones, in the room main reserved.
            if (parser.parse(text.data() + start, end - start, false).get(root)) {
                state.SkipWithError("a line did not parse");
                return;
            }
            // The element refers to memory owned by the parser, which the next parse reuses, so
            // the walk has to come first.
            walk.dom(root);
            start = end + 1;
        }
        benchmark::DoNotOptimize(walk);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Jq(benchmark::State& state) {
    std::string jq = "jq";
    std::string file = fixture->file.string();
    for (auto _ : state) {
        // The clock starts before the spawn, so jq's start-up is part of its time.
        auto start = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's output goes to /dev/null, so neither a terminal nor a disk slows it.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {jq.data(), const_cast<char*>("-c"), const_cast<char*>("."), file.data(), nullptr};
        pid_t pid = 0;
        int spawned = posix_spawnp(&pid, "jq", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // The order matters: without a child there is no pid to wait for, and the exit code means
        // something only after a normal exit.
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(spawned != 0 ? "jq is not installed" : "jq failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture->bytes.size()));
}

// Several repetitions each, so the summary can take the best one: on a busy machine the mean
// mostly measures the neighbours.
BENCHMARK(BM_ValueTree)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_SimdjsonDom)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
// The work happens in a child process, so the time measured by hand is used in place of this
// process's CPU time.
BENCHMARK(BM_Jq)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Prints the usual table and keeps each benchmark's best rate (CPU time) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Registered options are appended after a slash, as in
            // "BM_ValueTree/min_time:0.500/repeats:5"; cutting there gives the key printSummary
            // looks up. A name without a slash stays whole.
            std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred) {
                skipped[name] = run.error_message;
            } else if (run.run_type == Run::RT_Iteration && rate != run.counters.end()) {
                // A new name starts at 0, so its first rate becomes the best.
                double& best = megabytesPerSecond[name];
                best = std::max(best, rate->second.value / 1e6);
            }
        }
    }

    std::map<std::string, double> megabytesPerSecond;
    std::map<std::string, std::string> skipped;
};

void printSummary(const SummaryReporter& reporter) {
    std::printf("\n%-28s %12s\n", "parse and walk, 100 MB", "best MB/s");
    const std::pair<const char*, const char*> rows[] = {
        {"BM_ValueTree", "vexo::base::Json tree"},
        {"BM_SimdjsonDom", "simdjson DOM"},
        {"BM_Jq", "jq -c . >/dev/null"},
    };
    // A benchmark with a rate shows it even if another repetition failed. One left out by a filter
    // is in neither map and gets no row.
    for (const auto& [name, label] : rows) {
        if (auto it = reporter.megabytesPerSecond.find(name); it != reporter.megabytesPerSecond.end()) {
            std::printf("%-28s %12.0f\n", label, it->second);
        } else if (auto skip = reporter.skipped.find(name); skip != reporter.skipped.end()) {
            std::printf("%-28s %12s (%s)\n", label, "-", skip->second.c_str());
        }
    }
    // The ratio depends on the row order: tree first, DOM second. Rates of 900 for the DOM and 600
    // for the tree print 1.50x, so a larger number means a slower tree.
    auto tree = reporter.megabytesPerSecond.find(rows[0].first);
    auto dom = reporter.megabytesPerSecond.find(rows[1].first);
    if (tree != reporter.megabytesPerSecond.end() && dom != reporter.megabytesPerSecond.end()) {
        std::printf("simdjson DOM / tree: %.2fx (goal: at most 2x)\n", dom->second / tree->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string folder = (fs::temp_directory_path() / "vexo-json-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    Fixture data{folder, fs::path(folder) / "transcript.jsonl", {}};
    auto cleanup = [&] { fs::remove_all(data.folder); };
    try {
        vexo::bench::writeTranscriptFile(data.file, kFileBytes);
        std::ifstream in(data.file, std::ios::binary);
        std::size_t size = fs::file_size(data.file);
        // Reserving first means resize stays in the same allocation and leaves the padding as
        // spare capacity behind the text, outside size(), so it is never taken for a line.
        data.bytes.reserve(size + kJsonPadding);
        data.bytes.resize(size);
        in.read(data.bytes.data(), static_cast<std::streamsize>(size));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot make the transcript file: %s\n", error.what());
        cleanup();
        return 1;
    }
    fixture = &data;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    cleanup();
    benchmark::Shutdown();
    return 0;
}
