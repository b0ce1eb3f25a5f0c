// The projects plug-in over generated repositories: 50 repositories of 2,000 files, 200 commits
// and 20 documents each, and one with 60 documents.
//
//   ColdFacts     the facts store reading every repository, against the same git commands run by
//                 `xargs -P6` in the same run (counter `ratio`, goal at most 1.25)
//   WarmLoad      a load of paths already read: no process starts (goal under 0.1 ms)
//   LoadCache     reading the cache file of 50 projects (goal under 2 ms)
//   SixtyDocs     a read with 60 documents, against its commands in a shell loop (`ratio`, goal
//                 at most 1.2)
//   Shown         the Projects page's list of 300 projects over 10,000 threads (goal under 5 ms);
//                 `regroup` 1 raises the revision before every call
//   SearchNoMatch a file search of 20 projects of 50,000 paths that matches nothing (goal under
//                 30 ms); `walk` 1 makes each path be read to its end, 0 asks for a letter no path
//                 holds

#include "FactsStore.h"
#include "FileSearch.h"
#include "ProjectFacts.h"
#include "ProjectsModel.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/Process.h"
#include "Runtime/MainLoop.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using vexo::workbench::FactsStore;
using vexo::workbench::FileSearch;
using vexo::workbench::ProjectFacts;
using vexo::workbench::ProjectsModel;
using vexo::GitCommand;
using Clock = std::chrono::steady_clock;

// Together 100,000 files and 10,000 commits, so the first benchmark that needs them pays a long
// set-up.
constexpr int repositories = 50;
constexpr int filesPerRepository = 2000;
constexpr int commitsPerRepository = 200;
constexpr int docsPerRepository = 20;

// A fast-import stream: the first commit adds every file, each later one changes one file.
std::string history(int files, int commits, int docs) {
    std::ostringstream out;
    // fast-import reads exactly the announced number of bytes, so the size must be that of the
    // text alone, without the newline after it.
    auto data = [&out](const std::string& text) { out << "data " << text.size() << "\n" << text << "\n"; };
    long long time = 1'700'000'000;
    for (int c = 0; c < commits; ++c) {
        // No parent is named: within one stream fast-import continues the branch from its last
        // commit, so files a later commit doesn't mention stay as they were. Commits lie 60
        // seconds apart.
        out << "commit refs/heads/main\ncommitter Bench <bench@example.invalid> " << time + c * 60 << " +0000\n";
        data("change " + std::to_string(c));
        if (c == 0) {
            for (int d = 0; d < docs; ++d) {
                // Ten documents to a folder: document 25 becomes docs/part2/doc-25.md.
                out << "M 644 inline docs/part" << d / 10 << "/doc-" << d << ".md\n";
                data("---\norder: " + std::to_string(d) + "\n---\n# Document " + std::to_string(d) + "\n\ntext\n");
            }
            // Counting starts at `docs`, so documents and sources together make `files`, and file
            // numbers below `docs` are not used.
            for (int f = docs; f < files; ++f) {
                out << "M 644 inline src/module" << f / 100 << "/file-" << f << ".txt\n";
                data("line " + std::to_string(f) + "\n");
            }
        } else {
            // Steps through the source files by sevens and wraps, staying in [docs, files), so
            // documents never change after the first commit. With 2,000 files and 20 documents,
            // commit 1 changes file 27 and commit 199 changes 20 + 1393 = file 1413, in module14.
            // `files` must be greater than `docs`, or the remainder divides by zero.
            int f = docs + (c * 7) % (files - docs);
            out << "M 644 inline src/module" << f / 100 << "/file-" << f << ".txt\n";
            data("line " + std::to_string(f) + " at " + std::to_string(c) + "\n");
        }
    }
    return out.str();
}

// The scratch folder is declared first because the git sandbox is built on its path, and so it is
// also destroyed last.
struct Corpus {
    vexo::testing::ScratchFolder scratch;
    vexo::testing::GitSandbox git{scratch.path()};
    std::vector<std::string> paths;
    std::string sixtyDocs;

    std::string make(const std::string& name, int files, int commits, int docs) {
        std::filesystem::path folder = git.repository(name);
        std::filesystem::path stream = scratch.path() / (name + ".fi");
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before git reads it as its input.
        std::ofstream(stream) << history(files, commits, docs);
        auto result = vexo::testing::runProgram({"/usr/bin/git", "fast-import", "--quiet"}, folder, {}, stream);
        if (result.status != 0) throw std::runtime_error("fast-import: " + result.error);
        // fast-import writes only objects and the branch; the reset fills the index and the
        // working copy from it. Without it, status would report every file as deleted.
        git.git(folder, {"reset", "-q", "--hard", "main"});
        // A few changes in the working copy, so status reports entries.
        for (int i = 0; i < 3; ++i) git.write(folder, "scratch-" + std::to_string(i) + ".txt", "new");
        return folder.string();
    }

    Corpus() {
        for (int i = 0; i < repositories; ++i)
            paths.push_back(make("repo" + std::to_string(i), filesPerRepository, commitsPerRepository, docsPerRepository));
        // 200 files of which 60 are documents, with 5 commits; kept out of `paths`, so the
        // 50-repository figures don't include it.
        sixtyDocs = make("sixty", 200, 5, 60);
    }
};

Corpus* made = nullptr;

// Made once for the run; its folder goes when the process ends.
Corpus& corpus() {
    if (!made) {
        // Built on the first call, so a run filtered to benchmarks that don't ask for it skips the
        // work. If the constructor throws, `made` stays null and the exit handler isn't
        // registered.
        made = new Corpus;
        std::atexit([] { delete made; });
    }
    return *made;
}

// Gives a command prefix for a shell: the two variables apply to that one git process, and each
// guard is single-quoted, so a guard must not contain a single quote itself.
std::string guardedGit() {
    std::string command = "/usr/bin/git";
    for (const std::string& guard : GitCommand::guards()) command += " '" + guard + "'";
    return "GIT_TERMINAL_PROMPT=0 GIT_OPTIONAL_LOCKS=0 " + command;
}

double secondsOf(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The facts' git commands for each repository under `xargs -P6`.
double xargsBaseline() {
    std::filesystem::path list = corpus().scratch.path() / "paths.txt";
    {
        // The inner block closes the list before xargs opens it. One path stands on each line, and
        // -n1 hands each shell a single path.
        std::ofstream out(list);
        for (const std::string& path : corpus().paths) out << path << "\n";
    }
    std::string script = guardedGit() + " -C \"$1\" status --porcelain=v1 -b >/dev/null; " + guardedGit() +
                         " -C \"$1\" rev-parse --verify --quiet refs/heads/main >/dev/null";
    auto start = Clock::now();
    // The word after the script becomes $0, so the path xargs appends arrives as $1. Up to six
    // shells run at once, and the time includes starting them.
    auto result = vexo::testing::runProgram({"/usr/bin/xargs", "-P6", "-n1", "/bin/sh", "-c", script, "sh"}, "/", {}, list);
    if (result.status != 0) throw std::runtime_error("xargs: " + result.error);
    return secondsOf(Clock::now() - start);
}

// The order of members matters: the loop needs the clock, and the binding needs the loop and is
// released before it.
struct Loop {
    std::shared_ptr<vexo::rt::ManualClock> clock = std::make_shared<vexo::rt::ManualClock>();
    vexo::rt::MainLoop loop{clock};
    vexo::MainThread::Binding binding{loop};
};

void ColdFacts(benchmark::State& state) {
    // Generates the repositories before the measured loop starts, so that their making is not
    // timed.
    corpus();
    Loop main;
    auto store = std::make_shared<FactsStore>();
    double baseline = 0, ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store->refresh();
        // The baseline runs in the paused part and just before the load, so both work on the same
        // repositories in the same state within a round.
        baseline += xargsBaseline();
        state.ResumeTiming();
        auto start = Clock::now();
        store->load(corpus().paths);
        // The load finishes through the main loop, so this thread has to keep running it until the
        // store is done, for 120 seconds at most.
        main.loop.runUntil([&] { return !store->isLoading(); }, 120s);
        ours += secondsOf(Clock::now() - start);
    }
    state.counters["repositories"] = static_cast<double>(store->facts().size());
    state.counters["xargs_ms"] = baseline * 1000 / static_cast<double>(state.iterations());
    // A ratio of sums over the same rounds: 1.8 s of loads against 1.5 s of xargs gives 1.2.
    state.counters["ratio"] = ours / baseline;
}
// Much of the work happens in git processes, which this thread's CPU time would miss, so wall time
// is what counts.
BENCHMARK(ColdFacts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void WarmLoad(benchmark::State& state) {
    corpus();
    Loop main;
    auto store = std::make_shared<FactsStore>();
    store->load(corpus().paths);
    // The first load must be complete before timing begins, or the loop would measure calls made
    // during a running read.
    main.loop.runUntil([&] { return !store->isLoading(); }, 120s);
    int started = 0;
    for (auto _ : state) {
        store->load(corpus().paths);
        // Adds one for each call that leaves the store loading, so a counter of 0 confirms that
        // the paths were answered from what was already read.
        started += store->isLoading() ? 1 : 0;
    }
    state.counters["loadsStarted"] = started;
}
BENCHMARK(WarmLoad)->Unit(benchmark::kMicrosecond);

void LoadCache(benchmark::State& state) {
    corpus();
    Loop main;
    std::filesystem::path cache = corpus().scratch.path() / "project-facts.json";
    {
        // This store exists only to produce the cache file from a real load, and is gone before
        // the measured one is made.
        auto store = std::make_shared<FactsStore>();
        store->cacheURL = cache;
        store->load(corpus().paths);
        main.loop.runUntil([&] { return !store->isLoading(); }, 120s);
    }
    auto store = std::make_shared<FactsStore>();
    store->cacheURL = cache;
    for (auto _ : state) store->loadCache();
    // The second store never calls load, so this counts the projects that came out of the cache
    // file.
    state.counters["projects"] = static_cast<double>(store->facts().size());
}
BENCHMARK(LoadCache)->Unit(benchmark::kMillisecond);

void SixtyDocs(benchmark::State& state) {
    const std::string& repo = corpus().sixtyDocs;
    std::string git = guardedGit() + " -C '" + repo + "'";
    // For 60 documents this starts 64 git processes: status, rev-parse, two listings and one show
    // for each document. The loop splits the second listing at white space, which works because
    // the generated names, such as docs/part0/doc-3.md, contain none.
    std::string script = git + " status --porcelain=v1 -b >/dev/null; " + git +
                         " rev-parse --verify --quiet refs/heads/main >/dev/null; " + git +
                         " ls-tree -r -z --name-only main -- docs >/dev/null; for f in $(" + git +
                         " ls-tree -r --name-only main -- docs); do " + git + " show --no-textconv \"main:$f\" >/dev/null; done";
    double baseline = 0, ours = 0;
    std::size_t docs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        docs = ProjectFacts::read(repo, true).docs.size();
        ours += secondsOf(Clock::now() - start);
        state.PauseTiming();
        // The same variable is restarted for the shell's turn, which is timed by hand while the
        // benchmark's own timer is paused.
        start = Clock::now();
        vexo::testing::runProgram({"/bin/sh", "-c", script}, "/");
        baseline += secondsOf(Clock::now() - start);
        state.ResumeTiming();
    }
    state.counters["docs"] = static_cast<double>(docs);
    state.counters["ratio"] = ours / baseline;
}
BENCHMARK(SixtyDocs)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

struct Catalogue {
    vexo::testing::FakeHost::Fixture loop;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<vexo::PluginScope> scope;

    Catalogue() {
        // The services are put in place before the scope is made, so whatever is built on the
        // scope finds them there.
        host->projectsService = projects;
        host->threadsService = threads;
        scope = host->makeScope("projects");
    }
    // Disposed in the destructor's body, while the host, the services and the loop are all still
    // alive.
    ~Catalogue() { scope->dispose(); }
};

void Shown(benchmark::State& state) {
    Catalogue catalogue;
    for (int p = 0; p < 300; ++p) catalogue.projects->projects.push_back(vexo::Project{"/code/project-" + std::to_string(p)});
    std::vector<vexo::ThreadSummary> list;
    auto now = catalogue.loop.clock->wallNow();
    for (int t = 0; t < 10'000; ++t) {
        std::optional<vexo::SessionActivity> activity;
        if (t % 7 == 0) activity = vexo::SessionActivity::working();
        // Runs after the check for 7 and wins where both apply, so threads 0 and 77 are blocked.
        // Of the 10,000 threads 910 are blocked, 1,299 are working and the rest have no activity.
        if (t % 11 == 0) activity = vexo::SessionActivity::blocked();
        // Thread 307 lies in /code/project-7/src/part-2 and is dated 307 seconds ago. Every
        // project gets 33 or 34 threads, in a folder below its root, and at least one of them has
        // an activity.
        list.push_back({"thread-" + std::to_string(t), "claude", "Thread " + std::to_string(t),
                        "/code/project-" + std::to_string(t % 300) + "/src/part-" + std::to_string(t % 5),
                        now - std::chrono::seconds(t), std::nullopt, activity});
    }
    catalogue.threads->publish(list, "threads");
    auto model = ProjectsModel::make(catalogue.scope);
    model->start();
    model->setSort(ProjectsModel::Sort::recent);
    model->filter.set(ProjectsModel::Filter::active);
    bool regroup = state.range(0) != 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        // Without this step nothing the model works from changes between calls; the cost of
        // raising the revision is part of the measured time.
        if (regroup) model->revision.set(model->revision.peek() + 1);
        shown = model->shown().size();
    }
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(Shown)->Arg(0)->Arg(1)->ArgName("regroup")->Unit(benchmark::kMillisecond);

void SearchNoMatch(benchmark::State& state) {
    Catalogue catalogue;
    vexo::testing::ScratchFolder scratch;
    // A stand-in for git that lists the same 50,000 paths for every project.
    std::filesystem::path listing = scratch.path() / "listing";
    {
        // Binary, with a zero byte after each path, the form git gives with -z. Number 1234
        // becomes src/module-2/component-234/File1234.swift.
        std::ofstream out(listing, std::ios::binary);
        for (int f = 0; f < 50'000; ++f)
            out << "src/module-" << f / 500 << "/component-" << f % 500 << "/File" << f << ".swift" << '\0';
    }
    std::filesystem::path lister = scratch.path() / "lister";
    // The script ignores its arguments and prints the whole listing, so the project folders need
    // not exist. The temporary stream has closed the file before it is run; a file still open for
    // writing could not be executed.
    std::ofstream(lister) << "#!/bin/sh\nexec cat '" << listing.string() << "'\n";
    std::filesystem::permissions(lister, std::filesystem::perms::owner_all);
    for (int p = 0; p < 20; ++p) catalogue.projects->projects.push_back(vexo::Project{"/code/p" + std::to_string(p)});
    auto search = std::make_shared<FileSearch>(catalogue.scope, GitCommand(lister.string()));
    // An untimed search that does have matches. Its count is reported as `warmup`, so a result of
    // nothing below can be told from a listing that was never read.
    auto first = vexo::rt::runToCompletionForTesting(catalogue.loop.loop, search->search("file1.swift"), 120s);
    // `walk` 1: every letter of the query is in every path, and only the last ones are out of
    // order, so each path is read to its end; 0: a letter no path holds.
    std::string query = state.range(0) != 0 ? "src component file swift c" : "src component file swiftq";
    std::size_t found = 0;
    for (auto _ : state) {
        auto results = vexo::rt::runToCompletionForTesting(catalogue.loop.loop, search->search(query), 120s);
        found = results.size();
    }
    // The number of paths over all projects, one million, rather than a measured value.
    state.counters["paths"] = 20 * 50'000;
    state.counters["found"] = static_cast<double>(found);
    state.counters["warmup"] = static_cast<double>(first.size());
}
BENCHMARK(SearchNoMatch)->Arg(0)->Arg(1)->ArgName("walk")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
