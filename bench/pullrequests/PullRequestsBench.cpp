// The pull-request section's costs: the lanes of a project with 300 lane worktrees against the git
// command and file reads it rests on, and the section of 5 rows over 10,000 threads against the
// same section over none.

#include "Model/ProjectLookup.h"
#include "Model/PullRequestStore.h"
#include "Views/PullRequestSection.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/Driver.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vexo;

namespace {

constexpr int benchLanes = 300;

// Lane worktrees written by hand as git lays them out: lane 7 has a .git file pointing to
// .git/worktrees/lane-7, whose HEAD names local-7, and a config section that ties local-7 to
// feature-7. The members are built in the order of declaration, `sandbox` from `scratch` and
// `project` from `sandbox`, so that order has to stay.
struct LaneCorpus {
    testing::ScratchFolder scratch;
    testing::GitSandbox sandbox{scratch.path() / "sandbox"};
    std::filesystem::path project = sandbox.repository("site");
    std::vector<std::filesystem::path> files;

    LaneCorpus() {
        // Opened for appending, to keep the settings the repository already has. The stream closes
        // when the constructor ends, before a benchmark can read the config.
        std::ofstream config(project / ".git/config", std::ios::app);
        for (int i = 0; i < benchLanes; ++i) {
            const std::string name = "lane-" + std::to_string(i);
            std::filesystem::path gitdir = project / ".git/worktrees" / name;
            testing::GitSandbox::write(gitdir, "HEAD", "ref: refs/heads/local-" + std::to_string(i) + "\n");
            testing::GitSandbox::write(project / ".lane/trees" / name, ".git", "gitdir: " + gitdir.string() + "\n");
            config << "[branch \"local-" << i << "\"]\n\tremote = origin\n\tmerge = refs/heads/feature-" << i << "\n";
            files.push_back(project / ".lane/trees" / name / ".git");
            files.push_back(gitdir / "HEAD");
        }
    }
};

// Built at the first call and shared by both lane benchmarks, which call it before their timed
// loops, so the lanes are written once and outside the measured time.
LaneCorpus& laneCorpus() {
    static LaneCorpus corpus;
    return corpus;
}

void Lanes(benchmark::State& state) {
    LaneCorpus& corpus = laneCorpus();
    std::size_t found = 0;
    for (auto _ : state) found = mergeway::ProjectLookup::lanes(corpus.project.string()).size();
    state.counters["lanes"] = static_cast<double>(found);
}
BENCHMARK(Lanes)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConfigAndFiles(benchmark::State& state) {
    LaneCorpus& corpus = laneCorpus();
    GitCommand git = mergeway::ProjectLookup::git();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The pattern matches keys such as branch.local-7.merge but not branch.local-7.remote.
        // Assigning here and adding below makes the counter the bytes of one pass, not of the
        // whole run.
        bytes = git.read({"--no-optional-locks", "config", "--get-regexp", "^branch\\..*\\.merge$"}, corpus.project.string()).size();
        for (const std::filesystem::path& file : corpus.files) {
            std::ifstream in(file, std::ios::binary);
            bytes += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).size();
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// Wall time, since the work of the git child process does not show in this process's own CPU time.
BENCHMARK(ConfigAndFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Five pull requests, one branch per lane, and a thread list whose last threads work in the lanes.
void Section(benchmark::State& state) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto threads = std::make_shared<testing::FakeThreads>();
    host->threadsService = threads;
    auto scope = host->makeScope("pull-requests");
    auto store = std::make_shared<mergeway::PullRequestStore>(scope);
    const std::string project = "/home/ada/work/site";

    mergeway::ProjectPulls pulls{.repo = mergeway::GitHubRepo{"acme", "site"}, .total = 12};
    for (int i = 0; i < 5; ++i) {
        pulls.open.push_back({.number = 100 + i,
                              .title = "Pull request " + std::to_string(i),
                              .url = URL("https://github.com/acme/site/pull/" + std::to_string(100 + i)),
                              .author = "ada",
                              .branch = "branch-" + std::to_string(i)});
        pulls.lanes["branch-" + std::to_string(i)] = project + "/.lane/trees/lane-" + std::to_string(i);
    }
    store->storeForTesting(project, pulls);

    std::vector<ThreadSummary> list;
    // Threads 999, 1999 and so on work in lane-4, because 999 % 5 is 4 and 1000 is a multiple of
    // 5: ten of 10,000. The others spread over lanes 9 to 48, which belong to no pull request
    // here. The folders end in /src, so a thread is found only by a match on a parent folder, and
    // lanes 40 to 48 would wrongly match lane-4 on a bare text prefix.
    for (int i = 0; i < state.range(0); ++i)
        list.push_back({.id = "thread-" + std::to_string(i),
                        .agent = "claude",
                        .title = "Thread " + std::to_string(i),
                        .folder = project + "/.lane/trees/lane-" + std::to_string(i % 1000 == 999 ? i % 5 : 9 + i % 40) + "/src"});
    threads->publish(list, "threads");

    ui::EnvironmentValues values;
    values.set(vexoAppearance, Appearance::system());
    std::size_t texts = 0;
    for (auto _ : state) {
        ui::Rendered tree = ui::render([&] { return ui::View(mergeway::PullRequestSection{store, project}); }, values);
        // Counting the texts is inside the loop, so the time covers this search of the tree as
        // well as the render.
        texts = tree.findAll(ui::byKind(ui::NodeKind::text)).size();
    }
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["texts"] = static_cast<double>(texts);
    scope->dispose();
}
BENCHMARK(Section)->Arg(0)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
