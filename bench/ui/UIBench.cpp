// The view layer on a tree of about 10,000 elements (a list of 1,667 rows, each a component with
// its own state): a full re-evaluation with its diff after one model change, a first render, and
// writing the tree as HTML. And a lazy list kept at its end, of 100 and of 1,000,000 rows: its
// first drawing (evaluation and HTML) and one row appended (evaluation, diff and the HTML patch),
// which should cost about the same at either length.

#include "UI/Driver.h"
#include "UI/Grid.h"
#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/HtmlPatch.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

constexpr int rowCount = 1667;  // six elements a row, and the list itself

// One observable list of titles, as a model publishes a list of threads.
struct Model {
    rt::Observable<std::vector<std::string>> titles;
    Model() {
        std::vector<std::string> names;
        for (int i = 0; i < rowCount; ++i) names.push_back("Thread " + std::to_string(i));
        titles.set(std::move(names));
    }
};

struct Row {
    std::string title;
    int index;
    State<bool> hovering{false};

    View body() const {
        bool hot = hovering.get();
        Color fill = Color::system(SystemColor::label).withAlpha(hot ? 0.04 : 0);
        return HStack({.alignment = VAlign::center, .spacing = 8},
                      {
                          Symbol("bubble.left").font(Font::system(13)).foreground(Color::system(SystemColor::secondaryLabel)),
                          Text(title).font(Font::system(13)).lineLimit(1),
                          Spacer(),
                          Text(std::to_string(index)).font(Font::system(11, FontWeight::medium)),
                      })
            .padding(Edges::horizontal, 8)
            .frame({.maxWidth = infinity, .minHeight = 26, .alignment = Alignment::leading()})
            .background(RoundedRectangle(6).fill(fill))
            .onHover([h = hovering](bool inside) { h.set(inside); });
    }
};

View list(std::shared_ptr<Model> model) {
    return Lazy([model] {
        const auto& titles = model->titles.get();
        std::vector<View> rows;
        rows.reserve(titles.size());
        for (std::size_t i = 0; i < titles.size(); ++i) rows.push_back(View(Row{titles[i], static_cast<int>(i)}).id(static_cast<std::int64_t>(i)));
        return VStack({.alignment = HAlign::leading, .spacing = 0}, std::move(rows));
    });
}

void ReevaluateAndDiff(benchmark::State& state) {
    auto model = std::make_shared<Model>();
    auto host = std::make_shared<HostingView>(list(model));
    host->tree();
    int round = 0;
    for (auto _ : state) {
        model->titles.update([round](std::vector<std::string>& titles) {
            titles[static_cast<std::size_t>(round % rowCount)] = "Renamed " + std::to_string(round);
        });
        ++round;
        host->update();
        benchmark::DoNotOptimize(host->lastChanges().size());
    }
    state.counters["elements"] = static_cast<double>(host->tree().size());
    state.counters["changes"] = static_cast<double>(host->lastChanges().size());
}
BENCHMARK(ReevaluateAndDiff)->Unit(benchmark::kMillisecond);

void FirstRender(benchmark::State& state) {
    auto model = std::make_shared<Model>();
    for (auto _ : state) {
        auto host = std::make_shared<HostingView>(list(model));
        benchmark::DoNotOptimize(host->tree().size());
    }
}
BENCHMARK(FirstRender)->Unit(benchmark::kMillisecond);

void WriteHTML(benchmark::State& state) {
    auto model = std::make_shared<Model>();
    auto host = std::make_shared<HostingView>(list(model));
    const RenderedTree& tree = host->tree();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string page = html(tree, ColorTraits{});
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(WriteHTML)->Unit(benchmark::kMillisecond);

// A list of `count` rows in a window of 1280 by 800, kept at its end: each row appended asks the
// scroll view to its bottom.
struct LongList {
    std::shared_ptr<rt::Observable<std::size_t>> count;
    State<ScrollPosition> position{ScrollPosition{}};
    std::shared_ptr<HostingView> host;

    explicit LongList(std::size_t rows) : count(std::make_shared<rt::Observable<std::size_t>>(rows)) {
        position.get();
        host = std::make_shared<HostingView>(Lazy([count = count, position = position] {
            return ScrollView(LazyVGrid({.columns = {.minimum = 0, .maximum = infinity, .spacing = 0}, .spacing = 4},
                                        count->get(),
                                        [](std::size_t index) {
                                            return View(Row{"Line " + std::to_string(index), static_cast<int>(index)})
                                                .id(static_cast<std::int64_t>(index));
                                        }))
                .defaultScrollAnchor(UnitPoint::bottom())
                .scrollPosition(position.binding());
        }));
        host->setFrame({{0, 0}, {1280, 800}});
    }

    void append() {
        count->set(count->get() + 1);
        ScrollPosition ask = position.get();
        ask.scrollTo(ScrollEdge::bottom);
        position.set(ask);
    }
};

void LongListFirstDrawing(benchmark::State& state) {
    std::size_t bytes = 0, elements = 0;
    for (auto _ : state) {
        LongList list(static_cast<std::size_t>(state.range(0)));
        std::string page = html(list.host->tree(), ColorTraits{});
        bytes = page.size();
        elements = list.host->tree().size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(LongListFirstDrawing)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void LongListAppend(benchmark::State& state) {
    LongList list(static_cast<std::size_t>(state.range(0)));
    list.host->tree();
    const HtmlOptions options{.identities = "b-", .native = {}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        list.append();
        const RenderedTree& tree = list.host->tree();
        HtmlPatch patch = htmlPatch(*list.host->previousTree(), tree, list.host->lastChanges(), ColorTraits{}, options);
        bytes = 0;
        for (const auto& op : patch.ops) bytes += op.html.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["patch bytes"] = static_cast<double>(bytes);
}
BENCHMARK(LongListAppend)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
