// A run's log as the log feed takes it in: pages made the fake Forgely's way (1,000 lines a page;
// 60 % JSON objects with msg, job, step and level, 40 % text; about 80 bytes of data a line)
// decoded and appended as log lines, next to `jq -c` over the same pages; and the memory that
// 1,000,000 held lines add.

#include "API/LogLines.h"

#include "Base/JsonWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Builds a million log lines as JSON pages once, then runs them through the log decoder for speed,
// through it again for memory growth, and through jq as a yardstick. The page texts are kept for
// the life of the process, and each benchmark asks for them before it starts measuring, so making
// them is not counted. Both speed benchmarks report lines per second over the same total, which
// makes them comparable. The memory benchmark is registered first, because growth can only be seen
// while the heap holds no freed blocks to reuse.
extern char** environ;

namespace vexo::conveyor {
namespace {

constexpr int linesPerPage = 1000;
constexpr int pageCount = 1000;

// Appends filler until the text is long enough, then cuts it to exactly the length asked for.
// "step 7" padded to 30 grows from 6 to 33 characters and loses 3; a text that is already too long
// is cut as well.
std::string padded(std::string text, std::size_t length) {
    while (text.size() < length) text += " lorem ipsum dolor sit amet";
    text.resize(length);
    return text;
}

// The pages as the fake writes them, each one JSON text.
std::vector<std::string> makePages() {
    static const char* jobs[] = {"build", "test", "deploy"};
    static const char* steps[] = {"checkout", "compile", "link", "upload"};
    static const char* levels[] = {"info", "warn", "debug"};
    std::vector<std::string> pages;
    std::int64_t line = 0;
    for (int p = 0; p < pageCount; ++p) {
        base::JsonArray lines;
        for (int i = 0; i < linesPerPage; ++i, ++line) {
            const char* job = jobs[line % 3];
            std::string data;
            // Remainders 0, 1 and 2 of 5 become JSON objects, which gives the 60 %. The line
            // number runs on across pages, so the mix does not restart with each one.
            if (line % 5 < 3) {
                // Written first with an empty message, only to measure what the other fields take
                // up.
                std::string object = base::writeJson(base::JsonObject{{"msg", ""},
                                                                      {"job", job},
                                                                      {"step", steps[line % 4]},
                                                                      {"level", levels[line % 3]}})
                                         .value();
                // A frame of 57 characters leaves 23 for the message, 80 together; the filler
                // needs no escaping, so its length carries over unchanged. The floor of 8 keeps
                // the unsigned subtraction from wrapping when the frame alone reaches 80.
                std::size_t room = object.size() < 80 ? 80 - object.size() : 8;
                data = base::writeJson(base::JsonObject{{"msg", padded("step " + std::to_string(line), room)},
                                                        {"job", job},
                                                        {"step", steps[line % 4]},
                                                        {"level", levels[line % 3]}})
                           .value();
            } else {
                data = padded("plain output line " + std::to_string(line), 80);
            }
            // The data of an object line is itself JSON text inside a string, so its quotes are
            // escaped when the page is written and the decoder has to undo that.
            lines.push_back(base::JsonObject{{"job", job}, {"at", 1767225600000.0 + static_cast<double>(line)},
                                             {"data", std::move(data)}});
        }
        // The number of the first line after this page: 1000 for the first page, 2000 for the
        // second. Only the last page says that there are no more.
        std::int64_t next = (p + 1) * std::int64_t{linesPerPage};
        pages.push_back(base::writeJson(base::JsonObject{{"lines", std::move(lines)},
                                                         {"next", next},
                                                         {"more", p + 1 < pageCount},
                                                         {"truncated", false}})
                            .value());
    }
    return pages;
}

const std::vector<std::string>& pages() {
    static const std::vector<std::string> made = makePages();
    return made;
}

// Decodes every page and appends its lines as the feed does.
std::vector<LogLine> readAll(LogLineStore& store) {
    std::vector<LogLine> held;
    for (const std::string& text : pages()) {
        const LogPage page = LogPage::decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        // Taken before the page's lines are appended, because the vector grows inside the loop.
        // The third line of the second page gets 1000 + 2 = 1002, its index in the result.
        std::int64_t base = static_cast<std::int64_t>(held.size());
        for (std::size_t i = 0; i < page.lines.size(); ++i)
            held.emplace_back(base + static_cast<std::int64_t>(i), page.lines[i], store);
    }
    return held;
}

// Reads the resident size from Linux's process status, where it stands in kilobytes: 204800
// becomes 200. strtod skips the blanks after the six-character label and stops at the unit.
// Without the file or the line the result is 0.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

constexpr double totalLines = double(linesPerPage) * pageCount;

void DecodeAndAppend(benchmark::State& state) {
    // Builds the pages now if no earlier benchmark did, so the first iteration does not pay for
    // it.
    pages();
    for (auto _ : state) {
        LogLineStore store;
        std::vector<LogLine> held = readAll(store);
        benchmark::DoNotOptimize(held.data());
    }
    state.counters["lines/s"] = benchmark::Counter(totalLines * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void HeldLines(benchmark::State& state) {
    // The pages must be in memory before the first reading, or their own size would count as held
    // lines.
    pages();
    double added = 0;
    for (auto _ : state) {
        double before = residentMegabytes();
        LogLineStore store;
        std::vector<LogLine> held = readAll(store);
        // Read while the store and the lines are both still alive; after the closing brace their
        // memory could already have gone back.
        added = residentMegabytes() - before;
        benchmark::DoNotOptimize(held.data());
    }
    state.counters["heldMB"] = added;
}

void Jq(benchmark::State& state) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "vexo-conveyor-bench-pages.jsonl";
    {
        // The inner block closes the stream, so everything is flushed before jq starts. Each page
        // takes one line, and jq reads the file as a sequence of values.
        std::ofstream out(file, std::ios::binary);
        for (const std::string& page : pages()) out << page << '\n';
    }
    std::string path = file.string();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::string jq = "jq";
        char* argv[] = {jq.data(), const_cast<char*>("-c"), const_cast<char*>("."), path.data(), nullptr};
        pid_t pid = 0;
        int spawned = posix_spawnp(&pid, "jq", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(spawned != 0 ? "jq is not installed" : "jq failed");
            // Leaves the loop rather than the function, so the file is still removed.
            break;
        }
        // Covers the start of the process, the reading and parsing, and the writing of the output,
        // not just the parsing.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove(file);
    // The rate divides by the time of all iterations together, so the lines are multiplied by the
    // iteration count.
    state.counters["lines/s"] = benchmark::Counter(totalLines * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

// The memory figure first, on a fresh heap.
BENCHMARK(HeldLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DecodeAndAppend)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
// Each repetition runs the whole function again and writes the file anew, outside the time set by
// hand.
BENCHMARK(Jq)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();

}  // namespace
}  // namespace vexo::conveyor

BENCHMARK_MAIN();
