// A publish of a 500 MB folder of 20,000 files to the fake Forgely: the library's publish (copied
// into a private staging folder, packed with tar into a 0600 file, that file streamed as the body)
// against `cp -a`, `tar -cz` and `curl -T` of the same folder to the same fake and address, with
// the resident memory the publish adds to this process. The fake runs in a child process, so what
// it does with each upload is not counted here.

#include "Library.h"

#include "Kit/PluginScope.h"
#include "Testing/ForkedForgely.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeHostAccount.h"
#include "Testing/GitRuns.h"

#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace vexo;

namespace {

constexpr const char* publishBenchToken = "fgt_bench_s3cret";
std::string publishBenchOrigin;
fs::path publishBenchRoot;

double publishBenchStatusMegabytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    return 0;
}
void publishBenchResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void publishBenchShell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// 20,000 files of 25 KiB (500 MiB) in 100 folders, one file in eight random bytes and the rest text
// lines, an index page, and a "node_modules" folder the publish leaves out.
const fs::path& publishBenchSite() {
    static const fs::path folder = [] {
        fs::path site = publishBenchRoot / "site";
        fs::create_directories(site / "node_modules" / "left-out");
        std::ofstream(site / "node_modules" / "left-out" / "index.js") << "module.exports = 1;\n";
        std::ofstream(site / "index.html") << "<h1>Figures</h1>";
        std::mt19937_64 random(44);
        constexpr std::size_t size = 25 << 10;
        for (int i = 0; i < 20'000; ++i) {
            std::string bytes;
            bytes.reserve(size);
            if (i % 8 == 0) {
                while (bytes.size() < size) {
                    std::uint64_t word = random();
                    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
                }
            } else {
                for (int line = 0; bytes.size() < size; ++line)
                    bytes += "<p>row " + std::to_string(line) + " of table " + std::to_string(i) + ": " + std::to_string(random()) +
                             "</p>\n";
            }
            bytes.resize(size);
            fs::path part = site / ("part-" + std::to_string(i / 200));
            fs::create_directories(part);
            std::ofstream(part / ("table-" + std::to_string(i) + (i % 8 ? ".html" : ".bin")), std::ios::binary) << bytes;
        }
        return site;
    }();
    return folder;
}

// The host's own account signed in to the fake, and the library on it, with the home set up by a
// first publish of a small page.
struct PublishBenchWorld {
    testing::TaskLoop tasks;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<host::HostAccount> account;
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<exhibit::Library> library;

    PublishBenchWorld() {
        host->settings[{"vexo", "forgely.api"}] = SettingValue(publishBenchOrigin);
        account = host::HostAccount::make(tasks.fixture.loop, testing::fakeHostAccountServices(*host, publishBenchRoot / "keychain"));
        host->accountService = account;
        scope = host->makeScope("artifacts");
        rt::spawn(tasks.fixture.loop, account->saveToken(publishBenchToken));
        if (!tasks.fixture.loop.runUntil([&] { return account->account().has_value(); }, std::chrono::minutes(1))) std::exit(1);
        library = exhibit::Library::make(scope);
        fs::create_directories(publishBenchRoot / "first");
        std::ofstream(publishBenchRoot / "first" / "index.html") << "<p>first</p>";
        publish(publishBenchRoot / "first");
    }
    ~PublishBenchWorld() {
        library.reset();
        scope->dispose();
        tasks.fixture.loop.runUntilIdle();
    }
    exhibit::Published publish(const fs::path& source) {
        return tasks.finish(library->publish(URL::fileURL(source.string()), std::string("Figures"), false, "bench"),
                            std::chrono::minutes(10));
    }
};

void Publish(benchmark::State& state) {
    const fs::path site = publishBenchSite();
    PublishBenchWorld world;
    double growth = 0;
    for (auto _ : state) {
        double before = publishBenchStatusMegabytes("VmRSS:");
        publishBenchResetPeak();
        exhibit::Published record = world.publish(site);
        benchmark::DoNotOptimize(record);
        growth = std::max(growth, publishBenchStatusMegabytes("VmHWM:") - before);
    }
    state.counters["growthMB"] = growth;
}
BENCHMARK(Publish)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same three steps by the standard tools: a copy, a gzip tar of the copy into a file, and that
// file sent by curl to the same deployments address.
void CopyTarCurl(benchmark::State& state) {
    const fs::path site = publishBenchSite();
    const fs::path work = publishBenchRoot / "tools";
    const std::string address = publishBenchOrigin + exhibit::Home("ada").path() + "?preview=figures-tools";
    for (auto _ : state) {
        fs::remove_all(work);
        fs::create_directories(work);
        publishBenchShell("cp -a '" + site.string() + "' '" + (work / "site").string() + "' && tar -czf '" + (work / "site.tar.gz").string() +
                          "' -C '" + (work / "site").string() + "' . && curl -sS -f -o /dev/null -X POST -T '" +
                          (work / "site.tar.gz").string() + "' -H 'Authorization: Bearer " + publishBenchToken +
                          "' -H 'Content-Type: application/gzip' -H 'Accept: application/json' '" + address + "'");
    }
    fs::remove_all(work);
}
BENCHMARK(CopyTarCurl)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Started before any thread of this process, so the fork copies none.
    char pattern[] = "/tmp/vexo-exhibit-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    publishBenchRoot = pattern;
    {
        testing::ForkedForgely forgely(publishBenchRoot / "forgely", publishBenchToken, "ada");
        publishBenchOrigin = forgely.origin();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    fs::remove_all(publishBenchRoot);
    return 0;
}
