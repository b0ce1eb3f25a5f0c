// One keystroke in the sidebar's notes section as the front reports it (the editor's whole text),
// on a note of 1 KB and of 1 MB: the model takes the text and schedules its save, and the section
// is evaluated again. The two should cost about the same, within 2×; the save itself comes half a
// second later and is not a keystroke's cost. The model's part is measured alone beside it.

#include "Section/NotesSection.h"
#include "Section/NotesSectionModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include "Base/FileIO.h"
#include "UI/Driver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace jotter {
namespace {

void SectionKeystroke(benchmark::State& state) {
    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    auto host = vexo::testing::FakeHost::make();
    host->fakeWorkspace->stageThreadAnswer = "t1";
    std::string note(static_cast<std::size_t>(state.range(0)), 'a');
    for (std::size_t i = 79; i < note.size(); i += 80) note[i] = '\n';
    vexo::base::writeFileAtomically(scratch / "t1.md", note);

    auto scope = host->makeScope("notes");
    std::shared_ptr<NotesSectionModel> model = NotesSectionModel::make(scope, scratch.path());
    vexo::ui::Rendered shown =
        vexo::ui::render(vexo::withVEXOAppearance(vexo::ui::View(NotesSection{model})), {}, {268, 400});
    vexo::ui::Node editor = shown.find(vexo::ui::byLabel("Notes") && vexo::ui::byKind(vexo::ui::NodeKind::textField));
    std::string text = note;
    for (auto _ : state) {
        text.push_back(text.size() % 2 ? 'x' : 'y');
        editor.setText(text);
        benchmark::DoNotOptimize(shown.tree().size());
    }
    state.SetLabel(std::to_string(state.range(0)) + " bytes");
    scope->dispose();
}
BENCHMARK(SectionKeystroke)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The model's part alone: taking the edited text and scheduling the save.
void ModelKeystroke(benchmark::State& state) {
    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    auto host = vexo::testing::FakeHost::make();
    host->fakeWorkspace->stageThreadAnswer = "t1";
    auto scope = host->makeScope("notes");
    std::shared_ptr<NotesSectionModel> model = NotesSectionModel::make(scope, scratch.path());
    std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state) {
        text.push_back(text.size() % 2 ? 'x' : 'y');
        model->setText(text);
    }
    state.SetLabel(std::to_string(state.range(0)) + " bytes");
    scope->dispose();
}
BENCHMARK(ModelKeystroke)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace jotter

BENCHMARK_MAIN();
