// Native surfaces: a web surface's first page load (engine start included) and its script round
// trip, the web view's screencast frames per second, and a window mirror's frames per second and
// capture-to-view latency for a 1280 by 800 window under a virtual X server, and the window list
// of 100 windows and the window picker's refresh of it against one bare attribute call per window.
// Pages are served on 127.0.0.1; the X server and the windows' program are started here.

#include "Kit/MainThread.h"
#include "Kit/MirrorView.h"
#include "Kit/WebSurface.h"
#include "Kit/WindowMirror.h"
#include "Kit/WindowMirrors.h"
#include "Views/PickerRules.h"

#include "Base/Process.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Task.h"
#include "TestSupport/BuildFolders.h"
#include "TestSupport/LineReader.h"
#include "TestSupport/PageServer.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/XvfbServer.h"
#include "UI/NativeView.h"
#include "Web/Browser.h"
#include "Web/WebPageView.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

using namespace vexo;

namespace {

// Measures web surfaces and window mirrors by pumping a main loop, bound to the main thread, until
// a condition holds or a time limit passes. The web benchmarks set the browser's profile folder
// before making a surface, then share loadAndWait over the pages below. The window benchmarks
// drive a child program by text commands on its input pipe, and the last three share OpenWindows.
// AttributeCallPerWindow alone needs no loop, as it talks to X directly.
const std::map<std::string, testing::PageServer::Page> benchPages{
    {"/page.html", {"<title>Bench</title><body><p>text</p></body>"}},
    {"/moving.html",
     {"<body style='margin:0'><div id=box style='width:200px;height:200px;background:#36c;position:absolute'></div>"
      "<script>let t=0;(function step(){t++;document.getElementById('box').style.left=(t%400)+'px';"
      "requestAnimationFrame(step)})()</script></body>"}}};

// The handler captures the local flag by reference, so it is taken off before returning; an event
// arriving later would otherwise write to a dead stack slot. False means 30 seconds passed without
// a load.
bool loadAndWait(rt::MainLoop& loop, WebSurface& surface, const std::string& url) {
    bool loaded = false;
    surface.onEvent([&](const WebSurface::Event& event) { loaded = loaded || std::holds_alternative<WebSurface::Event::Loaded>(event.value); });
    surface.load(URL(url));
    bool done = loop.runUntil([&] { return loaded; }, std::chrono::seconds(30));
    surface.onEvent({});
    return done;
}

// Profile, loop and surface are made anew inside the timed loop, so no iteration finds the
// previous one's profile folder. The page server is made once, outside it.
void WebFirstPageLoad(benchmark::State& state) {
    testing::PageServer server(benchPages);
    for (auto _ : state) {
        testing::ScratchFolder profile;
        web::Browser::configure({.profile = profile.path()});
        rt::MainLoop loop;
        MainThread::Binding binding(loop);
        auto surface = WebSurface::make(WebSurface::LinkPolicy::inPlace);
        if (!loadAndWait(loop, *surface, server.url("/page.html"))) state.SkipWithError("no load");
        // Dropping the surface and draining the work left on the loop stay off the clock. The
        // drain has to come before the loop and profile go out of scope.
        state.PauseTiming();
        surface.reset();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(WebFirstPageLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void WebRunRoundTrip(benchmark::State& state) {
    testing::PageServer server(benchPages);
    testing::ScratchFolder profile;
    web::Browser::configure({.profile = profile.path()});
    rt::MainLoop loop;
    MainThread::Binding binding(loop);
    auto surface = WebSurface::make(WebSurface::LinkPolicy::inPlace);
    // An error set before the timed loop makes that loop run zero times, so no script is sent to a
    // page that did not load.
    if (!loadAndWait(loop, *surface, server.url("/page.html"))) state.SkipWithError("no load");
    for (auto _ : state) {
        std::optional<std::string> value = rt::runToCompletionForTesting(loop, surface->run("1 + 1"));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(WebRunRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void WebScreencastFramesPerSecond(benchmark::State& state) {
    testing::PageServer server(benchPages);
    testing::ScratchFolder profile;
    web::Browser::configure({.profile = profile.path()});
    rt::MainLoop loop;
    MainThread::Binding binding(loop);
    auto surface = WebSurface::make(WebSurface::LinkPolicy::inPlace);
    if (!loadAndWait(loop, *surface, server.url("/moving.html"))) state.SkipWithError("no load");
    auto window = ui::NativeWindow::make({{0, 0}, {1280, 800}});
    window->setContentView(surface->view());
    auto view = std::dynamic_pointer_cast<web::WebPageView>(surface->view());
    // Waiting for a first frame keeps the screencast's start out of the rate.
    loop.runUntil([&] { return view->pageFrame().has_value(); }, std::chrono::seconds(10));
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        // Frames are the difference of two frame numbers, not a count of looks at the view: number
        // 12 before and 192 after three seconds would be 180 frames, or 60 a second. No frame yet
        // counts as number 0.
        std::uint64_t first = view->pageFrame() ? view->pageFrame()->number : 0;
        auto start = std::chrono::steady_clock::now();
        // A condition that never holds keeps the loop pumping for the full three seconds. The
        // clock is still read on both sides, so an overrun does not raise the rate.
        loop.runUntil([] { return false; }, std::chrono::seconds(3));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += static_cast<double>((view->pageFrame() ? view->pageFrame()->number : 0) - first);
    }
    state.counters["fps"] = frames / seconds;
}
BENCHMARK(WebScreencastFramesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void MirrorFramesAndLatency(benchmark::State& state) {
    testing::XvfbServer xvfb("1920x1080x24");
    testing::ScratchFolder scratch;
    base::ChildProcess client = base::spawnProcess(
        {(testing::outputFolder() / "vexo-test-window").string(), {(scratch.path() / "input.log").string()}, std::nullopt, std::nullopt},
        {.input = base::Stdio::pipe(), .output = base::Stdio::pipe()});
    std::string open = "open Bench 1280 800\n";
    if (::write(client.fd(base::StdStream::input), open.data(), open.size()) < 0) state.SkipWithError("no client");
    // Waits up to ten seconds for the client to say anything. What it says is not read, because
    // the search for the window below decides whether it is there.
    pollfd ready{client.fd(base::StdStream::output), POLLIN, 0};
    ::poll(&ready, 1, 10000);
    rt::MainLoop loop;
    MainThread::Binding binding(loop);
    std::optional<MirrorWindow> target;
    loop.runUntil([&] {
        for (const MirrorWindow& window : WindowMirrors::list())
            if (window.title == "Bench") target = window;
        return target.has_value();
    }, std::chrono::seconds(10));
    if (!target) {
        state.SkipWithError("no window");
        return;
    }
    auto mirror = WindowMirror::make(*target, {});
    auto window = ui::NativeWindow::make({{0, 0}, {1280, 800}});
    window->setContentView(mirror->view());
    loop.runUntil([&] { return mirror->stats().frames > 10; }, std::chrono::seconds(10));
    for (auto _ : state) loop.runUntil([] { return false; }, std::chrono::seconds(3));
    const WindowMirror::Stats& stats = mirror->stats();
    state.counters["fps"] = stats.fps(std::chrono::steady_clock::now());
    state.counters["meanLatencyMs"] = stats.meanLatency;
    state.counters["maxLatencyMs"] = stats.maxLatency;
    // The mirror lets go while the client is still running. Closing the client's input then ends
    // its commands, and it gets two seconds to leave before the locals are destroyed.
    mirror->tearDown();
    client.close(base::StdStream::input);
    client.waitFor(std::chrono::seconds(2));
}
BENCHMARK(MirrorFramesAndLatency)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The test window program with `count` windows of 200 by 120 open under a server of its own.
class OpenWindows {
public:
    // A short write, or 30 seconds without a line, ends the constructor early with fewer ids than
    // asked for, so callers compare ids().size() with the count.
    explicit OpenWindows(int count)
        : client_(base::spawnProcess({(testing::outputFolder() / "vexo-test-window").string(),
                                      {(scratch_.path() / "input.log").string()}, std::nullopt, std::nullopt},
                                     {.input = base::Stdio::pipe(), .output = base::Stdio::pipe()})) {
        std::string commands;
        for (int i = 0; i < count; ++i) commands += "open W" + std::to_string(i) + " 200 120\n";
        // All commands go in one write. For 100 windows that is 1,690 bytes, well within what an
        // empty Linux pipe holds, so it need not wait for the client to read.
        if (::write(client_.fd(base::StdStream::input), commands.data(), commands.size()) !=
            static_cast<ssize_t>(commands.size()))
            return;
        while (ids_.size() < static_cast<std::size_t>(count)) {
            std::optional<std::string> line = lines_.next(std::chrono::seconds(30));
            if (!line) return;
            // The id is the text after the last space: a line "opened W7 4194311" would give
            // 4194311. Other lines are passed over.
            if (line->starts_with("opened ")) ids_.push_back(static_cast<std::uint32_t>(std::stoul(line->substr(line->rfind(' ') + 1))));
        }
    }
    // Runs before the members are destroyed, so the client has up to five seconds to end while its
    // X server and scratch folder still exist.
    ~OpenWindows() {
        client_.close(base::StdStream::input);
        client_.waitFor(std::chrono::seconds(5));
    }
    const std::vector<std::uint32_t>& ids() const { return ids_; }

private:
    // The order matters: members are made top to bottom, so the server and the folder are there
    // when client_ starts, and lines_ can take client_'s output. They are destroyed bottom to top.
    testing::XvfbServer xvfb_{"1920x1080x24"};
    testing::ScratchFolder scratch_;
    base::ChildProcess client_;
    testing::LineReader lines_{client_.fd(base::StdStream::output)};
    std::vector<std::uint32_t> ids_;
};

constexpr int listedWindows = 100;

// The picker's list: every window's class, titles, frame and owner.
void ListHundredWindows(benchmark::State& state) {
    OpenWindows windows(listedWindows);
    if (windows.ids().size() != listedWindows) state.SkipWithError("the windows did not open");
    rt::MainLoop loop;
    MainThread::Binding binding(loop);
    std::size_t listed = 0;
    for (auto _ : state) listed = WindowMirrors::list().size();
    state.counters["windows"] = static_cast<double>(listed);
}
BENCHMARK(ListHundredWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window picker's refresh once a second, on the main thread: a fresh listing merged into the
// order shown. The mark to stay within 2x of is the attribute call per window below.
void PickerRefreshHundredWindows(benchmark::State& state) {
    OpenWindows windows(listedWindows);
    if (windows.ids().size() != listedWindows) state.SkipWithError("the windows did not open");
    rt::MainLoop loop;
    MainThread::Binding binding(loop);
    // Nothing here opens or closes a window during the run, so what is timed is a quiet refresh:
    // list, merge, compare.
    std::vector<MirrorWindow> shown = WindowMirrors::list();
    for (auto _ : state) {
        std::vector<MirrorWindow> merged = reflector::keepingOrder(shown, WindowMirrors::list());
        if (merged != shown) shown = std::move(merged);
    }
    state.counters["windows"] = static_cast<double>(shown.size());
}
BENCHMARK(PickerRefreshHundredWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mark to stay within 1.5x of: one attribute call (a round trip) for each of the same windows.
void AttributeCallPerWindow(benchmark::State& state) {
    OpenWindows windows(listedWindows);
    if (windows.ids().size() != listedWindows) state.SkipWithError("the windows did not open");
    // Opened after the windows, once their server is running; a null name takes the display from
    // the DISPLAY variable.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        for (std::uint32_t id : windows.ids()) {
            XWindowAttributes attributes{};
            benchmark::DoNotOptimize(XGetWindowAttributes(display, id, &attributes));
        }
    // Closed before windows goes out of scope and takes the server down.
    XCloseDisplay(display);
    state.counters["windows"] = static_cast<double>(windows.ids().size());
}
BENCHMARK(AttributeCallPerWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
