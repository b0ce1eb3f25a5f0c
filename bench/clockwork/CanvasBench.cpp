// The step-graph canvas of one automation of 200 steps and 150 wires, in a 1600 × 1000 canvas:
//   DragStep: one step of a drag that moves 5 selected steps: the store's update, the canvas's
//     evaluation, the diff and the page patch (goal: under 8 ms, half a frame); counter patchBytes.
//   PanStep / ZoomStep: one pan or zoom step of the same canvas to its patch (goal: patchBytes under
//     1 KB; the cards' layer is one style change).
// Each also counts the patch's ops by what they do: styles (a layer moved), paths (a wire redrawn
// in the wires' surface) and others (an element drawn anew, inserted, removed or reordered).

#include "Graph/CanvasContent.h"
#include "Graph/CanvasView.h"
#include "Graph/Graph.h"
#include "Model/Automation.h"
#include "Model/AutomationFile.h"
#include "Store/AutomationStore.h"

#include "Kit/Appearance.h"
#include "UI/Html.h"
#include "UI/HtmlPatch.h"
#include "UI/NativeView.h"

#include "Testing/FakeHost.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vexo;
using namespace vexo::clockwork;

const Date start = Date{std::chrono::seconds{1767225600}};

struct CanvasStage {
    testing::FakeHost::Fixture loop;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("automations");
    std::shared_ptr<AutomationStore> store;
    std::shared_ptr<Graph> graph;
    std::shared_ptr<ui::NativeWindow> window = ui::NativeWindow::make({{0, 0}, {1600, 1000}});
    std::shared_ptr<CanvasView> canvas;
    ui::HtmlOptions options{.identities = "1-", .native = {}};
    std::vector<Node> steps;

    CanvasStage() {
        loop.clock->setWall(start);
        AutomationStore::Makers makers;
        makers.runner = [](RunnerRequest) -> std::shared_ptr<Runner> { return nullptr; };
        store = AutomationStore::make(scope, makers);
        std::vector<Edge> edges;
        for (int i = 0; i < 200; ++i) {
            const NodeKind kind = i % 4 == 0 ? NodeKind::text : NodeKind::shell;
            steps.push_back(Node::make(kind, {double(i % 20) * 300, double(i / 20) * 260}, {}, start));
        }
        for (int i = 1; i < 200 && edges.size() < 150; ++i)
            if (steps[i].kind == NodeKind::shell) {
                const Node& before = steps[i - 1];
                edges.push_back(before.kind == NodeKind::text ? Edge{{before.id, "text"}, {steps[i].id, "command"}}
                                                              : Edge{{before.id, "done"}, {steps[i].id, "start"}});
            }
        Automation added = store->add(AutomationFile::of(Automation::make("Canvas", steps, edges, start)));
        loop.loop.runUntilIdle();
        steps = added.nodes;  // as the store keeps them
        graph = Graph::make(added.id, store);
        canvas = CanvasView::make(graph, Appearance::system());
        window->setContentView(canvas);
        canvas->tree();
    }
    ~CanvasStage() { scope->dispose(); }

    struct Patched {
        std::size_t bytes = 0;
        std::size_t styles = 0;
        std::size_t paths = 0;
        std::size_t others = 0;

        void count(benchmark::State& state) const {
            state.counters["patchBytes"] = static_cast<double>(bytes);
            state.counters["styleOps"] = static_cast<double>(styles);
            state.counters["pathOps"] = static_cast<double>(paths);
            state.counters["otherOps"] = static_cast<double>(others);
        }
    };

    // Evaluates the canvas again and makes the page's patch.
    Patched patch() {
        canvas->update();
        const ui::RenderedTree* before = canvas->previousTree();
        const ui::RenderedTree* after = canvas->currentTree();
        if (!before || !after) return {};
        ui::HtmlPatch made = ui::htmlPatch(*before, *after, canvas->lastChanges(), ui::ColorTraits{}, options);
        Patched patched;
        for (const auto& op : made.ops) {
            patched.bytes += op.target.size() + op.before.size() + op.html.size();
            for (const auto& key : op.keys) patched.bytes += key.size();
            if (op.kind == ui::HtmlPatch::Op::Kind::style) ++patched.styles;
            else if (op.kind == ui::HtmlPatch::Op::Kind::path) ++patched.paths;
            else ++patched.others;
        }
        return patched;
    }
};

void DragStep(benchmark::State& state) {
    CanvasStage stage;
    std::set<UUID> selected;
    for (int i = 0; i < 5; ++i) selected.insert(stage.steps[std::size_t(40 + i)].id);
    stage.graph->setSelection(selected);
    stage.patch();
    CanvasContent content{stage.graph, Appearance::system()};
    ui::DragGesture gesture = content.move(stage.steps[40]);
    CanvasStage::Patched patched;
    double offset = 0;
    for (auto _ : state) {
        offset += 1;
        gesture.onChanged({{0, 0}, {offset, offset / 2}, {offset, offset / 2}});
        patched = stage.patch();
    }
    gesture.onEnded({{0, 0}, {offset, offset / 2}, {offset, offset / 2}});
    patched.count(state);
}
BENCHMARK(DragStep)->Unit(benchmark::kMillisecond);

void PanStep(benchmark::State& state) {
    CanvasStage stage;
    CanvasStage::Patched patched;
    double x = 40;
    for (auto _ : state) {
        x += 3;
        stage.graph->setPan({x, 30});
        patched = stage.patch();
    }
    patched.count(state);
}
BENCHMARK(PanStep)->Unit(benchmark::kMillisecond);

void ZoomStep(benchmark::State& state) {
    CanvasStage stage;
    CanvasStage::Patched patched;
    bool in = true;
    for (auto _ : state) {
        stage.graph->zoom(in ? 1.1 : 1 / 1.1, {800, 500});
        in = !in;
        patched = stage.patch();
    }
    patched.count(state);
}
BENCHMARK(ZoomStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
