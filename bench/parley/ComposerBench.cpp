// One keystroke in the composer with a 50 KB draft: the text view's edit, the editor's report, the
// draft kept, the composer evaluated again and the editor measured, as far as the loop settles.

#include "Composer/Composer.h"
#include "Composer/SubmittingTextView.h"
#include "Chat/Chat.h"
#include "Store/ChatStore.h"

#include "Testing/FakeHost.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Drafts.h"

#include "UI/Driver.h"
#include "UI/NativeScrollView.h"

#include "Runtime/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace vexo::parley {
namespace {

void Keystroke(benchmark::State& state) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto scope = host->makeScope("chat");
    auto store = ChatStore::make(scope);
    auto chat = Chat::make("bench-thread", "/work/app", "claude", store);
    std::string draft;
    while (draft.size() < 50 * 1024) draft += "A line of a long message that the person is still writing.\n";
    Drafts::shared()->set(Draft{.text = draft, .attachments = {}, .selection = std::nullopt, .mode = std::nullopt},
                          Drafts::thread(chat->id));
    ui::EnvironmentValues look;
    look.set(vexoAppearance, Appearance::system());
    ui::Rendered tree = ui::render([&] { return ui::View(Composer{.store = store, .chat = chat, .placeholder = "Reply"}); },
                                   look, {640, 400});
    auto settle = [&] {
        fixture.loop.runUntilIdle();
        tree.tree();
        fixture.loop.runUntilIdle();
    };
    settle();
    auto scroll = std::dynamic_pointer_cast<ui::NativeScrollView>(
        tree.find(ui::byKind(ui::NodeKind::native)).element().nativeView());
    auto view = std::dynamic_pointer_cast<SubmittingTextView>(scroll->documentView());
    if (!view || view->string() != draft) state.SkipWithError("the draft did not load");
    for (auto _ : state) {
        view->insertText("x");
        settle();
    }
    if ((*Drafts::shared())[Drafts::thread(chat->id)].text.size() <= draft.size()) state.SkipWithError("nothing was kept");
    Drafts::shared()->clear(Drafts::thread(chat->id));
    chat->stop();
    scope->dispose();
}
BENCHMARK(Keystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexo::parley

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char folder[] = "/tmp/vexo-composer-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    ::setenv("CLAUDE_CONFIG_DIR", folder, 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    // The pool's threads stop before static destructors run.
    vexo::rt::ThreadPool::shared().shutdown();
    return 0;
}
