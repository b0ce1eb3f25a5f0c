// A keystroke in a Greeter note through the host's own workspace: the Greeter library as the host
// loads it, its note tab built by the workspace, and each key typed into the note's text view,
// which saves the note through the tab's context into the workspace (whose write, half a second
// later at most, reads the whole text, and is no keystroke's cost). On a 1 KB and a 1 MB
// note in the same run, the larger should cost at most three times the smaller. A second benchmark
// types 20 keys a second on the manual clock for ten seconds and reports how often the workspace
// file was written: at most twice a second.

#include "Host/ContributionRegistry.h"
#include "Host/Workspace.h"

#include "Kit/Contributions.h"
#include "Kit/MainThread.h"
#include "Kit/VEXOPlugin.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/EditableTextView.h"
#include "UI/KeyEvent.h"
#include "UI/NativeScrollView.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace vexo::greeter {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<PluginFactory> loadGreeter() {
    const std::string path = (vexo::testing::outputFolder() / "libGreeter.so").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

// The host's workspace, saved to a file, with one Greeter note open on a note of `size` bytes.
struct NoteInWorkspace {
    explicit NoteInWorkspace(std::size_t size) {
        plugin->activate(scope);
        const auto* type = host->registration("greeter.note");
        if (!type) throw std::runtime_error("no note tab type");
        typeOff = registry->add(type->contribution, "greeter");
        host::Workspace::Services services;
        services.scope = [this](const std::string& id) { return id == "greeter" ? scope : nullptr; };
        services.stageShown = [] { return true; };
        services.log = [](const std::string&, const std::string&) {};
        services.sessionRuns = [](const SessionID&) { return false; };
        services.resume = [](const SessionID&, const std::optional<std::string>&, const std::optional<std::string>&) {};
        workspace = host::Workspace::make(registry, std::move(services), fixture.loop, file);

        std::string text;
        text.reserve(size);
        while (text.size() < size) text += "a line of the note, long enough to be a sentence\n";
        text.resize(size);
        workspace->openTab("greeter.note", Data(text.begin(), text.end()), TabPlacement::focusedPane);
        const host::Workspace::Tab* tab = workspace->tab(workspace->focusedTab()->id);
        scroll = std::dynamic_pointer_cast<ui::NativeScrollView>(tab->view->makeNSView(PluginView::Sizing::fill));
        if (!scroll) throw std::runtime_error("the note tab built no scroll view");
        fixture.loop.runUntilIdle();
    }
    ~NoteInWorkspace() {
        workspace->save();
        scope->dispose();
    }

    ui::EditableTextView& text() const { return static_cast<ui::EditableTextView&>(*scroll->documentView()); }
    // The key "x", as a person types it: a run of typing is one undo step, not a copy per key.
    void type() const { text().keyDown(ui::KeyEvent{ui::keyCode(ui::KeyEquivalent{"x"}), 0, "x", "x"}); }
    // The file's inode: each write renames a new file into place.
    ino_t fileIdentity() const {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder temporary;
    std::filesystem::path file = temporary.path() / "workspace.json";
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("greeter");
    std::shared_ptr<VEXOPlugin> plugin = loadGreeter()->makePlugin();
    std::shared_ptr<host::ContributionRegistry> registry = std::make_shared<host::ContributionRegistry>();
    rt::Off typeOff;
    std::shared_ptr<host::Workspace> workspace;
    std::shared_ptr<ui::NativeScrollView> scroll;
};

void GreeterKeystroke(benchmark::State& state) {
    NoteInWorkspace note(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        note.type();
        note.fixture.loop.runUntilIdle();
    }
    state.SetLabel(std::to_string(state.range(0) / 1024) + " KB note");
}
BENCHMARK(GreeterKeystroke)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void GreeterTypingWritesTheWorkspace(benchmark::State& state) {
    constexpr int keys = 200;  // ten seconds at 20 keys a second
    double writesPerSecond = 0;
    for (auto _ : state) {
        NoteInWorkspace note(std::size_t{1} << 20);
        ino_t last = note.fileIdentity();
        int writes = 0;
        for (int key = 0; key < keys; ++key) {
            note.type();
            note.fixture.clock->advance(50ms);
            note.fixture.loop.runUntilIdle();
            if (ino_t now = note.fileIdentity(); now != last) ++writes, last = now;
        }
        writesPerSecond = writes / (keys * 0.05);
    }
    state.counters["writesPerSecond"] = writesPerSecond;
}
BENCHMARK(GreeterTypingWritesTheWorkspace)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexo::greeter

BENCHMARK_MAIN();
