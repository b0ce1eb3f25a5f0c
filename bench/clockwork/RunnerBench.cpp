// The automations runner at scale, on the fake host:
//   RunInstantGraph: a run of 50 instant steps (And, Or and If) joined by 120 wires, started and
//     recorded in one main-thread call (goal: under 0.5 ms).
//   RecordLongOutputs: the record of a run of 50 steps that each put 20,000 characters on their
//     output, as the run views ask for it every second (goal: under 1 ms).
//   ShapeIssues / JqIssues: one GitHub read of 500 new issues (2.5 MB) into payload objects, and
//     `jq -c '.[]'` over the same file (goal: the read is faster).

#include "Feeds/FeedSource.h"
#include "Runner/RunEngine.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

// Three of the four benchmarks work inside a Stage, which holds a fake host, its loop and a plugin
// scope; the last one starts jq as a child process and times it by the steady clock. The two
// runner benchmarks get an engine from the Stage, start it and read its record without turning the
// loop in between. The two issue benchmarks share one JSON text, built on first use, so their
// throughput figures count the same bytes. Each benchmark publishes its sizes as counters, which
// show whether the intended amount of work was done.
extern char** environ;

namespace {

using namespace vexo;
using namespace vexo::clockwork;

const Date start = Date{std::chrono::seconds{1767225600}};

// The destructor body runs before the members are destroyed, so the scope is disposed while the
// host and the loop still exist. The loop is declared first and therefore goes last.
struct Stage {
    testing::FakeHost::Fixture loop;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("automations");
    ~Stage() { scope->dispose(); }

    // Makes a new engine on each call. The automation is taken by value, so a benchmark can pass
    // the same graph again in every iteration. Both callbacks do nothing.
    std::shared_ptr<RunEngine> runner(Automation automation) {
        return RunEngine::make(RunnerRequest{std::move(automation), false, scope, [] {}, [](Runner&) {}});
    }
};

Node make(NodeKind kind, NodeValues values = {}) { return Node::make(kind, {0, 0}, std::move(values), start); }

// A Run Button, then 49 steps in layers: each takes pulses from up to three steps before it.
Automation instantGraph() {
    std::vector<Node> nodes{make(NodeKind::manual)};
    std::vector<Edge> edges;
    for (int i = 1; i < 50; ++i) {
        NodeKind kind = i % 3 == 0 ? NodeKind::all : i % 3 == 1 ? NodeKind::any : NodeKind::check;
        nodes.push_back(make(kind, {{"value", NodeValue::text("something")}}));
    }
    // Names the outlet a wire leaves by. A check is wired by its "yes" outlet only, so the steps
    // behind it depend on its test passing.
    auto out = [&](int i) -> std::string {
        if (i == 0) return "fire";
        return nodes[static_cast<std::size_t>(i)].kind == NodeKind::check ? "yes" : "done";
    };
    // A check has the single inlet "start"; the other kinds spread their wires over "a", "b" and
    // "c" by slot.
    auto in = [&](int i, int slot) -> std::string {
        if (nodes[static_cast<std::size_t>(i)].kind == NodeKind::check) return "start";
        return slot == 0 ? "a" : slot == 1 ? "b" : "c";
    };
    // Step 6, for example, takes its wires from steps 5, 4 and 3; near the front the source is
    // clamped to the Run Button, so all three wires of step 1 come from it. The 16 checks give 16
    // wires and the 33 other steps 99, so this loop ends at 115.
    for (int i = 1; i < 50 && edges.size() < 120; ++i) {
        int wires = nodes[static_cast<std::size_t>(i)].kind == NodeKind::check ? 1 : 3;
        for (int slot = 0; slot < wires && edges.size() < 120; ++slot) {
            int from = std::max(0, i - 1 - slot);
            edges.push_back(Edge{{nodes[static_cast<std::size_t>(from)].id, out(from)},
                                 {nodes[static_cast<std::size_t>(i)].id, in(i, slot)}});
        }
    }
    while (edges.size() < 120) edges.push_back(Edge{{nodes[0].id, "fire"}, {nodes[49].id, in(49, 2)}});
    // The five wires added last all run from the Run Button to inlet "c" of step 49. The nodes may
    // be moved only now, because the wires and both lambdas read them by index.
    return Automation::make("Graph", std::move(nodes), std::move(edges), start);
}

void RunInstantGraph(benchmark::State& state) {
    Stage stage;
    Automation graph = instantGraph();
    UUID trigger = graph.nodes.front().id;
    std::size_t steps = 0;
    for (auto _ : state) {
        std::shared_ptr<RunEngine> runner = stage.runner(graph);
        // The record is read right after this call, with no turn of the loop, so the "steps"
        // counter tells how many steps the run had recorded by then.
        runner->start({trigger}, {});
        Run record = runner->record();
        steps = record.steps.size();
        benchmark::DoNotOptimize(record);
        // Letting go of the engine and draining what it left on the loop stay out of the measured
        // time, and the next iteration starts with an idle loop.
        state.PauseTiming();
        runner.reset();
        stage.loop.loop.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["wires"] = static_cast<double>(graph.edges.size());
}
BENCHMARK(RunInstantGraph)->Unit(benchmark::kMicrosecond);

void RecordLongOutputs(benchmark::State& state) {
    Stage stage;
    std::vector<Node> nodes;
    std::map<UUID, std::string> payloads;
    std::vector<UUID> triggers;
    for (int i = 0; i < 50; ++i) {
        nodes.push_back(make(NodeKind::feed));
        // The ids are collected here because the nodes are moved into the automation below. Every
        // node is its own trigger, as there are no wires to carry a pulse.
        triggers.push_back(nodes.back().id);
        payloads[nodes.back().id] = std::string(20'000, static_cast<char>('a' + i % 26));
    }
    std::shared_ptr<RunEngine> runner = stage.runner(Automation::make("Outputs", std::move(nodes), {}, start));
    // Starting happens once, outside the timed loop, so only the making of the record is measured:
    // 50 payloads of 20,000 characters, a million in all.
    runner->start(triggers, payloads);
    for (auto _ : state) benchmark::DoNotOptimize(runner->record());
    state.counters["steps"] = static_cast<double>(runner->record().steps.size());
}
BENCHMARK(RecordLongOutputs)->Unit(benchmark::kMicrosecond);

// 500 issues of about 5 KB each, newest first.
const std::string& issuesText() {
    static const std::string text = [] {
        std::string body(4700, 'x');
        std::string out = "[";
        // Counts from 1500 down to 1001, which makes 500 issues. The text begins as "[", so a size
        // above 1 means that an issue is already there and a comma is due.
        for (int n = 1500; n > 1000; --n) {
            if (out.size() > 1) out += ',';
            out += R"({"number":)" + std::to_string(n) + R"(,"title":"Issue )" + std::to_string(n) +
                   R"(","html_url":"https://github.com/o/r/issues/)" + std::to_string(n) +
                   R"(","user":{"login":"someone","id":1},"labels":[{"name":"bug"},{"name":"p1"}],"state":"open",)"
                   R"("created_at":"2026-01-01T00:00:00Z","body":")" + body + R"("})";
        }
        return out + "]";
    }();
    return text;
}

void ShapeIssues(benchmark::State& state) {
    Stage stage;
    GitHubFeed feed{"o/r", GitHubEvent::issueOpened, ""};
    ProcessRunner gh = [](ProcessRequest request) -> rt::Task<ProcessResult> {
        ProcessResult result;
        result.status = 0;
        const std::string& command = std::get<ProcessRequest::Shell>(request.program).command;
        // The closing quote is part of the match, so a command ending in page=10 or page=11 does
        // not pass for page 1. Every other command gets an empty array.
        result.output = command.ends_with("&page=1'") ? issuesText() : "[]";
        co_return result;
    };
    std::size_t items = 0;
    for (auto _ : state) {
        std::optional<FeedRead> read;
        // The target is passed as a parameter, not captured: a coroutine keeps its parameters in
        // its own frame, while captures live in the lambda object.
        auto keep = [](rt::Task<FeedRead> task, std::optional<FeedRead>* into) -> rt::Task<void> {
            *into = co_await std::move(task);
        };
        rt::spawn(stage.loop.loop, keep(feed.read(std::string(20, '0'), gh, {}), &read));
        stage.loop.loop.runUntilIdle();
        // The result is there only once the loop has drained. An outcome other than a page makes
        // std::get throw, so a failed read cannot be counted as a fast one.
        items = std::get<FeedRead::Page>(read->outcome).items.size();
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * issuesText().size()));
}
BENCHMARK(ShapeIssues)->Unit(benchmark::kMillisecond);

void JqIssues(benchmark::State& state) {
    testing::ScratchFolder scratch;
    std::string file = (scratch / "issues.json").string();
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before jq opens it.
    std::ofstream(file) << issuesText();
    std::string jq = "jq";
    for (auto _ : state) {
        auto began = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output goes to /dev/null, so jq never waits for a reader and no pipe is part of the
        // time.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {jq.data(), const_cast<char*>("-c"), const_cast<char*>(".[]"), file.data(), nullptr};
        pid_t pid = 0;
        int spawned = posix_spawnp(&pid, "jq", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // The wait is tried only after a successful spawn, since pid names no child otherwise.
        // posix_spawnp returns its error directly, which is what picks the message.
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(spawned != 0 ? "jq is not installed" : "jq failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * issuesText().size()));
}
// The child's processor time does not appear in this process's own, so the time set by hand, from
// before the spawn to after the exit, is what gets reported.
BENCHMARK(JqIssues)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
