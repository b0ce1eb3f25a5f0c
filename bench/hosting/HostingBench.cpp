// A production deploy of a 200 MB committed tree to the fake Forgely: the hosting model's upload
// (git archive into a private temporary file, then streamed) against `git archive | curl -T -` to
// the same fake, with the resident memory the upload adds to this process. The fake runs in a
// child process, so what it holds of each upload is not counted here.

#include "Hosting/Hosting.h"
#include "HostingSupport.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeAccount.h"
#include "Testing/ForkedForgely.h"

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

// Times two ways of sending one committed tree to the same fake server, and for the first also
// reads this process's memory from /proc, which ties the code to Linux. main makes the temporary
// folder, starts the fake and puts both places in the globals below before a benchmark runs.
// Whichever benchmark first asks for the site builds and commits it there, and later calls get the
// same folder. Shell steps that fail end the whole run, so a broken set-up gives no figures.
constexpr const char* hostingBenchToken = "bench-token";
std::string hostingBenchOrigin;
fs::path hostingBenchRoot;

// The key includes its colon, as in "VmRSS:". strtod skips the blanks after it and stops at the
// unit, and the kernel counts in kB, so "VmRSS:  204800 kB" gives 200. A missing line or file
// gives 0.
double hostingBenchStatusMegabytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    return 0;
}
// On Linux, writing 5 here sets the peak, VmHWM, back to the current resident size. The temporary
// stream closes at the end of the statement, so the write has happened before the caller goes on.
void hostingBenchResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void hostingBenchShell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// 100 files of 2 MB, half random bytes and half text lines, and the ".github" folder the upload
// leaves out; committed once.
const fs::path& hostingBenchSite() {
    // The static's initialiser runs on the first call only, so hostingBenchRoot must be set by
    // then.
    static const fs::path folder = [] {
        fs::path site = hostingBenchRoot / "site";
        fs::create_directories(site / "assets");
        fs::create_directories(site / ".github" / "applications");
        std::ofstream(site / ".github" / "applications" / "site.yaml") << "id: site\n";
        // A fixed seed gives the same file contents on every run, so figures from different runs
        // compare.
        std::mt19937_64 random(27);
        constexpr std::size_t size = 2 << 20;
        for (int i = 0; i < 100; ++i) {
            std::string bytes;
            bytes.reserve(size);
            if (i % 2 == 0) {
                // Each word adds 8 bytes, so 262,144 of them fill the 2,097,152 exactly. Random
                // bytes hardly compress, while the text lines of the odd files do, so gzip meets
                // both kinds.
                while (bytes.size() < size) {
                    std::uint64_t word = random();
                    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
                }
            } else {
                for (int line = 0; bytes.size() < size; ++line)
                    bytes += "<p>line " + std::to_string(line) + " of page " + std::to_string(i) + ": " +
                             std::to_string(random()) + "</p>\n";
            }
            // The text loop stops at the first line that reaches the size; this cuts that line so
            // all files are equally long.
            bytes.resize(size);
            std::ofstream(site / "assets" / ("file-" + std::to_string(i) + (i % 2 ? ".html" : ".bin")),
                          std::ios::binary)
                << bytes;
        }
        hostingBenchShell("cd '" + site.string() +
                          "' && git init -q -b main && git add -A && "
                          "git -c user.name=Bench -c user.email=bench@example.invalid commit -q -m site");
        return site;
    }();
    return folder;
}

std::string hostingBenchDeployments() { return hostingBenchOrigin + "/repos/ada/site/applications/site/deployments"; }

void Upload(benchmark::State& state) {
    const std::string path = hostingBenchSite().string();
    workbench::testing::TaskLoop tasks;
    auto host = testing::FakeHost::make();
    auto account = std::make_shared<testing::FakeAccount>();
    host->accountService = account;
    Account ada{"42", "ada", std::string("Ada"), std::nullopt, std::nullopt,
                {URL(hostingBenchOrigin), URL(hostingBenchOrigin), URL(hostingBenchOrigin)}};
    // The account is signed in, with its three URLs at the fake's origin, before the hosting model
    // is made from the scope.
    account->setState(SignInState::signedIn(ada));
    auto scope = host->makeScope("projects");
    auto hosting = workbench::Hosting::make(scope);
    workbench::HostedProject project{"r1", "ada", "site", URL(hostingBenchOrigin + "/ada/site"),
                                     URL(hostingBenchOrigin + "/git/ada/site.git"), "site", std::nullopt,
                                     std::nullopt};
    AccountToken token{"t1", hostingBenchToken, std::nullopt, {}};
    double growth = 0;
    for (auto _ : state) {
        double before = hostingBenchStatusMegabytes("VmRSS:");
        hostingBenchResetPeak();
        // finish drives the task loop until the upload ends, with ten minutes as the limit.
        auto uploaded = tasks.finish(hosting->upload(path, project, token), std::chrono::minutes(10));
        benchmark::DoNotOptimize(uploaded);
        // The peak was just reset, so the difference belongs to this iteration: 80 MB before and a
        // peak of 95 gives 15. The largest of the iterations is reported.
        growth = std::max(growth, hostingBenchStatusMegabytes("VmHWM:") - before);
    }
    state.counters["growthMB"] = growth;
    scope->dispose();
    // Running the loop after dispose lets work still queued there finish while the host and the
    // account exist.
    tasks.fixture.loop.runUntilIdle();
}
// Wall clock, because CPU time of this process would miss what git and the fake do in their own
// processes.
BENCHMARK(Upload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same archive piped into curl, which streams standard input as a chunked body.
void ArchivePipedToCurl(benchmark::State& state) {
    const std::string path = hostingBenchSite().string();
    std::string commit;
    {
        FILE* pipe = ::popen(("git -C '" + path + "' rev-parse HEAD").c_str(), "r");
        char buffer[64] = {};
        // A SHA-1 commit id is 40 hex digits; taking just those drops the newline that fgets
        // keeps.
        if (pipe && std::fgets(buffer, sizeof buffer, pipe)) commit.assign(buffer, 40);
        if (pipe) ::pclose(pipe);
    }
    // The pathspec leaves out the same folder as the upload does. With -f an HTTP error makes curl
    // exit non-zero, and as the last command of the pipe its status is what hostingBenchShell
    // sees.
    std::string command = "cd '" + path + "' && git archive --format=tar.gz 'HEAD^{tree}' -- . ':(exclude).github' | " +
                          "curl -sS -f -o /dev/null -X POST -T - -H 'Authorization: Bearer " + hostingBenchToken +
                          "' -H 'Content-Type: application/gzip' -H 'Accept: application/json' '" +
                          hostingBenchDeployments() + "?target=production&commit=" + commit + "'";
    for (auto _ : state) hostingBenchShell(command);
}
BENCHMARK(ArchivePipedToCurl)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Started before any thread of this process, so the fork copies none.
    char pattern[] = "/tmp/vexo-hosting-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    if (!::mkdtemp(pattern)) return 1;
    hostingBenchRoot = pattern;
    {
        // The inner block ends the fake's lifetime before its folder is removed below.
        testing::ForkedForgely forgely(hostingBenchRoot / "forgely", hostingBenchToken, "ada");
        hostingBenchOrigin = forgely.origin();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    fs::remove_all(hostingBenchRoot);
    return 0;
}
