// The preview's Markdown page and its folder watcher, in one run:
// - 10 MB of README-like Markdown rendered, against Debian's `cmark` on the same file (its program
//   started and run to the end, output to /dev/null); the goal is within 5× of cmark.
// - 1 MB single lines that defeat naive parsers (">" nesting, "http://." autolinks, "*a " emphasis,
//   unmatched "**"), each against 1 MB of plain prose; the goal is within 10× of the prose.
// - Sibling-mode set-up of the folder watcher on 10,000 folders, with and without a 50,000-folder
//   "node_modules" beside them; the goal is within 1.5× of the set-up without it.
// - 1 MB of "*a " in 1.5 KB paragraphs, rendered alone, and opened in a preview tab beside a
//   picture of 8192 by 8192 pixels, with the longest main-loop turn while both open (a heartbeat
//   on the loop); the goal is a turn under one frame (16 ms).

#include "Controller/FolderWatcher.h"
#include "Controller/PreviewController.h"
#include "Markdown/Markdown.h"
#include "Viewers/ImageViewer.h"
#include "Viewers/WebViewer.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/PreviewState.h"
#include "Kit/TabContext.h"
#include "Kit/WebSurface.h"
#include "Testing/FakeHost.h"
#include "Testing/LoopHeartbeat.h"
#include "TestSupport/LargePictures.h"
#include "TestSupport/ScratchFolder.h"
#include "Web/Browser.h"

#include "Base/FileIO.h"
#include "Base/Process.h"
#include "Runtime/MainLoop.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vexo::peephole {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadmeBytes = 10u << 20;
constexpr std::size_t kLineBytes = 1u << 20;

// Sections of a README: headings, prose with emphasis, code and links, lists, a table and a fence.
std::string readme() {
    const std::string section =
        "## Installing the tool\n\n"
        "Run **make install** from the checkout; the *release* build goes to `build/release`. See the "
        "[guide](docs/guide.md) or <https://example.com/help> for details.\n\n"
        "- first step with `code`\n- second step, **bold** and *quiet*\n  - nested item\n1. one\n2. two\n\n"
        "> A quote about the tool,\n> on two lines.\n\n"
        "| Option | Meaning |\n| --- | --- |\n| `-v` | verbose |\n| `-q` | quiet |\n\n"
        "```sh\nmake test\n./build/tool --help\n```\n\n";
    std::string text;
    text.reserve(kReadmeBytes + section.size());
    while (text.size() < kReadmeBytes) text += section;
    return text;
}

std::string repeated(const std::string& piece) {
    std::string text;
    text.reserve(kLineBytes + piece.size());
    while (text.size() < kLineBytes) text += piece;
    return text;
}

void RenderReadme(benchmark::State& state) {
    const std::string text = readme();
    for (auto _ : state) benchmark::DoNotOptimize(Markdown::html(text).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RenderReadme)->Unit(benchmark::kMillisecond)->UseRealTime();

void CmarkReadme(benchmark::State& state) {
    vexo::testing::ScratchFolder scratch;
    const fs::path file = scratch.path() / "README.md";
    base::writeFileAtomically(file, readme());
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        base::RunRequest run;
        run.command = {"/usr/bin/cmark", {file.string()}, std::nullopt, std::nullopt};
        run.outputTo = null;
        if (base::runProcess(run).status != 0) state.SkipWithError("cmark failed (scripts/setup --bench installs it)");
    }
    ::close(null);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadmeBytes));
}
BENCHMARK(CmarkReadme)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: 0 plain prose, 1 ">" nesting, 2 bare autolinks, 3 "*a " emphasis, 4 unmatched "**".
void RenderLongLine(benchmark::State& state) {
    static const char* const pieces[] = {"the quick brown fox jumps over the lazy dog ", ">", "http://. ", "*a ", "** "};
    static const char* const names[] = {"prose", "quotes", "autolinks", "emphasis", "unmatched strong"};
    const std::string line = repeated(pieces[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(Markdown::html(line).size());
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(RenderLongLine)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: whether a 50,000-folder "node_modules" lies beside the 10,000 folders.
void SiblingWatchSetUp(benchmark::State& state) {
    vexo::testing::ScratchFolder scratch;
    const fs::path site = scratch.path() / "site";
    for (int k = 0; k < 10'000; ++k) fs::create_directories(site / ("d" + std::to_string(k / 100)) / std::to_string(k % 100));
    if (state.range(0))
        for (int k = 0; k < 50'000; ++k)
            fs::create_directories(site / "node_modules" / ("p" + std::to_string(k / 100)) / std::to_string(k % 100));
    base::writeFileAtomically(site / "index.md", "# Site\n");
    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    for (auto _ : state) {
        auto watcher = FolderWatcher::make(loop, URL::fileURL((site / "index.md").string()), true, [] {});
        watcher->stop();
        loop.runUntilIdle();
    }
    state.SetLabel(state.range(0) ? "with node_modules" : "without");
}
BENCHMARK(SiblingWatchSetUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1 MB of "*a " in paragraphs of 1.5 KB: the file that once held the preview for most of a minute.
std::string unmatchedParagraphs() {
    std::string paragraph;
    for (int k = 0; k < 500; ++k) paragraph += "*a ";
    std::string text;
    while (text.size() < kLineBytes) text += paragraph + "\n\n";
    return text;
}

void RenderUnmatchedParagraphs(benchmark::State& state) {
    const std::string text = unmatchedParagraphs();
    for (auto _ : state) benchmark::DoNotOptimize(Markdown::html(text).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RenderUnmatchedParagraphs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both files opened in preview tabs at once; each iteration ends when the page shows every
// paragraph and the picture's note is up. The counter is the longest loop turn over the runs.
void LongestTurnOpeningHostileFiles(benchmark::State& state) {
    vexo::testing::ScratchFolder scratch;
    web::Browser::configure({.profile = scratch.path() / "WebData", .namesToLoopback = true});
    const std::string text = unmatchedParagraphs();
    base::writeFileAtomically(scratch.path() / "many.md", text);
    const std::vector<std::uint8_t> png = vexo::testing::blackPNG(8192, 8192);
    base::writeFileAtomically(scratch.path() / "large.png", std::string(png.begin(), png.end()));
    const std::string paragraphs = std::to_string(text.size() / 1502);

    rt::MainLoop loop;
    MainThread::Binding binding{loop};
    auto host = vexo::testing::FakeHost::make();
    std::chrono::nanoseconds longest{};
    // What held the loop longest, as the host's stall log would name it.
    std::chrono::nanoseconds longestNamed{};
    std::string holder = "no turn of 16 ms or more";
    loop.onStall(std::chrono::milliseconds(16), [&](rt::Clock::Duration held, std::string_view doing) {
        if (held <= longestNamed) return;
        longestNamed = held;
        holder = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(held).count()) + " ms in " +
                 std::string(doing);
    });
    for (auto _ : state) {
        auto scope = host->makeScope("preview");
        auto open = [&](const char* name) {
            URL url = URL::fileURL((scratch.path() / name).string());
            return PreviewController::make(TabContext::make(TabInfo{UUID::random(), "preview.preview", "Preview"},
                                                            scope->child("tab"), PreviewState{url, {}, {}}.encoded(),
                                                            [](const std::optional<Data>&) {}, [](const std::string&) {}));
        };
        vexo::testing::LoopHeartbeat heartbeat(loop);
        auto page = open("many.md");
        auto picture = open("large.png");
        auto web = std::dynamic_pointer_cast<WebViewer>(page->viewer());
        auto image = std::dynamic_pointer_cast<ImageViewer>(picture->viewer());
        std::string seen = "no count";
        auto shown = [&] {
            if (image->readsForTesting() < 1) return false;
            try {
                auto count = rt::runToCompletionForTesting(loop, web->web()->run("document.querySelectorAll('p').length"),
                                                           std::chrono::seconds(60));
                seen = count ? *count + " paragraphs" : "no count";
                return count && *count == paragraphs;
            } catch (const WebSurface::ScriptError&) {
                return false;  // still loading
            }
        };
        if (!loop.runUntil(shown, std::chrono::seconds(120)) || !image->note()) {
            // What was there, so a failed run says which tab did not show.
            const std::string missing = "the tabs did not show: " + seen + " of " + paragraphs + ", " +
                                        std::to_string(image->readsForTesting()) + " picture reads, " +
                                        (image->note() ? "a note" : "no note");
            state.SkipWithError(missing.c_str());
        }
        longest = std::max(longest, heartbeat.longestStall());
        scope->dispose();
        loop.runUntilIdle();
    }
    loop.onStall({}, nullptr);
    state.counters["longest_turn_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.SetLabel(holder);
}
BENCHMARK(LongestTurnOpeningHostileFiles)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vexo::peephole

BENCHMARK_MAIN();
