// The wash renderer at a 1200×800 window's size at scale 2 (2400×1600 pixels), once per pattern
// over the default linear fade, against the flat wash without pattern of the same size in the same
// run (tables, lookup and dither only); and the default wash at 5120×2880 against 2400×1600. Each
// render runs on one thread, so the figures compare the per-pixel work. Goals: every pattern within
// 4× of the flat render, waves within 6×; 5120×2880 within 5× of 2400×1600 (3.8 times the pixels).
// The memory of a bitmap of each size alone is measured beside them.

#include "WashRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace lacquer {
namespace {

const Lab base(vexo::ui::RGBA{0.93, 0.94, 0.95, 1});
const Lab tint(vexo::ui::RGBA{0.19, 0.6, 0.88, 1});

void renderOnce(benchmark::State& state, const WashStyle& style, std::int64_t width, std::int64_t height) {
    for (auto _ : state) {
        std::optional<WashBitmap> bitmap = WashRenderer::render(width, height, 2, style, base, tint);
        benchmark::DoNotOptimize(bitmap);
        if (!bitmap) state.SkipWithError("no bitmap");
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(static_cast<double>(width * height) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void FlatWithoutPattern(benchmark::State& state) {
    WashStyle style;
    style.shape = WashStyle::Shape::flat;
    style.pattern = WashStyle::Pattern::none;
    renderOnce(state, style, 2400, 1600);
}
BENCHMARK(FlatWithoutPattern)->Unit(benchmark::kMillisecond);

void EachPattern(benchmark::State& state) {
    WashStyle style;
    style.pattern = static_cast<WashStyle::Pattern>(state.range(0));
    state.SetLabel(std::string(toString(style.pattern)));
    renderOnce(state, style, 2400, 1600);
}
BENCHMARK(EachPattern)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void DefaultAtFiveK(benchmark::State& state) { renderOnce(state, WashStyle(), 5120, 2880); }
BENCHMARK(DefaultAtFiveK)->Unit(benchmark::kMillisecond);

void FlatWithoutPatternAtFiveK(benchmark::State& state) {
    WashStyle style;
    style.shape = WashStyle::Shape::flat;
    style.pattern = WashStyle::Pattern::none;
    renderOnce(state, style, 5120, 2880);
}
BENCHMARK(FlatWithoutPatternAtFiveK)->Unit(benchmark::kMillisecond);

// What the memory of a bitmap alone costs: allocated, zeroed and given back. On a machine whose
// page faults are slow this, not the pixels, decides how a larger window scales.
void BitmapMemory(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1)) * 4;
    for (auto _ : state) {
        std::vector<std::uint8_t> pixels(bytes);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BitmapMemory)->Args({2400, 1600})->Args({5120, 2880})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lacquer

BENCHMARK_MAIN();
