// One keystroke in the welcome's pattern field: the page at the projects step, evaluated headless
// at 900 × 700 points, with three patterns listed, and the draft's progress stored through the
// host's own plug-in storage. Once with the patterns' folders holding 1,000 folders each, once
// with them empty, in the same run: the rows keep the counts they were drawn with, so the two
// should cost about the same.

#include "Model/WelcomeModel.h"
#include "Views/WelcomeView.h"

#include "Storage/StorageStore.h"

#include "Kit/AppearanceCenter.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeProjects.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include "UI/Driver.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vexo::doorstep {
namespace {

// The fake host with its storage kept as the host keeps it: one file per plug-in, written off the
// main thread.
class StoringHost final : public vexo::testing::FakeHost {
public:
    StoringHost(std::filesystem::path folder, rt::MainLoop& loop)
        : store_(std::move(folder), loop, [](const std::string&, const std::string&) {}) {}

    std::optional<Data> storedValue(const std::string& plugin, const std::string& key) override {
        return store_.value(plugin, key);
    }
    std::optional<std::string> store(const std::optional<Data>& data, const std::string& plugin,
                                     const std::string& key) override {
        ++stores;
        return store_.store(data, plugin, key);
    }
    void flush() { store_.flush(); }

    std::uint64_t stores = 0;

private:
    host::StorageStore store_;
};

struct PatternsPage {
    explicit PatternsPage(int foldersEach) {
        for (const char* group : {"oss", "work", "play"}) {
            std::filesystem::create_directories(home.path() / group);
            for (int i = 0; i < foldersEach; ++i)
                std::filesystem::create_directory(home.path() / group / ("project-" + std::to_string(i)));
        }
        host->projectsService = std::make_shared<vexo::testing::FakeProjects>();
        model = WelcomeModel::make(scope);
        model->choose(Role::engineering);
        model->setPatterns({"~/oss/*", "~/work/*", "~/play/*"});
        page.emplace(ui::render([model = model] { return withVEXOAppearance(WelcomeView{model}); }, {}, {900, 700}));
        if (!field().exists()) throw std::runtime_error("no pattern field on the page");
        fixture.loop.runUntilIdle();
    }
    ~PatternsPage() {
        host->flush();
        scope->dispose();
    }

    ui::Node field() const { return page->find(ui::byKind(ui::NodeKind::textField)); }

    // One key typed at the end of the draft; the page is brought up to date and the draft stored.
    void type() {
        draft += static_cast<char>('a' + draft.size() % 26);
        field().setText(draft);
        fixture.loop.runUntilIdle();
        benchmark::DoNotOptimize(field().exists());
    }

    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    vexo::testing::ScratchFolder data;
    vexo::testing::FakeHost::Fixture fixture;
    std::shared_ptr<StoringHost> host = std::make_shared<StoringHost>(data.path() / "Storage", fixture.loop);
    std::shared_ptr<PluginScope> scope = host->makeScope("welcome");
    std::shared_ptr<WelcomeModel> model;
    std::optional<ui::Rendered> page;
    std::string draft = "~/repos/";
};

void WelcomePatternKeystroke(benchmark::State& state) {
    PatternsPage page(static_cast<int>(state.range(0)));
    const std::uint64_t before = page.host->stores;
    for (auto _ : state) {
        if (page.draft.size() > 200) page.draft = "~/repos/";
        page.type();
    }
    if (page.model->patternDraft() != page.draft) state.SkipWithError("the keys did not reach the draft");
    state.counters["stores per key"] = static_cast<double>(page.host->stores - before) / static_cast<double>(state.iterations());
    state.SetLabel(std::to_string(state.range(0)) + " folders per pattern");
}
BENCHMARK(WelcomePatternKeystroke)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexo::doorstep

BENCHMARK_MAIN();
