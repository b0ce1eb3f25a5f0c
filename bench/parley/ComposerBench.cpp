// One keystroke in the composer with a 50 KB draft: the text view's edit, the editor's report, the
// draft kept, the composer evaluated again and the editor measured, as far as the loop settles.

#include "ChatStage.h"

#include "Composer/Composer.h"
#include "Composer/SubmittingTextView.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Drafts.h"

#include "UI/NativeScrollView.h"

namespace vexo::parley {
namespace {

void Keystroke(benchmark::State& state) {
    bench::ThreadStage stage;
    const std::shared_ptr<ChatStore>& store = stage.store;
    const std::shared_ptr<Chat>& chat = stage.chat;
    // Whole 59-byte lines are added until 50 × 1024 = 51,200 bytes are reached: 868 lines, 51,212
    // bytes.
    std::string draft;
    while (draft.size() < 50 * 1024) draft += "A line of a long message that the person is still writing.\n";
    // Stored before the composer is rendered, under the key of this chat's thread, so that the
    // editor starts with the text; the check before the loop relies on it.
    Drafts::shared()->set(Draft{.text = draft, .attachments = {}, .selection = std::nullopt, .mode = std::nullopt},
                          Drafts::thread(chat->id));
    ui::EnvironmentValues look;
    look.set(vexoAppearance, Appearance::system());
    ui::Rendered tree = ui::render([&] { return ui::View(Composer{.store = store, .chat = chat, .placeholder = "Reply"}); },
                                   look, {640, 400});
    // Work already queued runs first, then the tree is brought up to date, then whatever that
    // update queued runs too, so its cost falls within the same keystroke.
    auto settle = [&] {
        stage.fixture.loop.runUntilIdle();
        tree.tree();
        stage.fixture.loop.runUntilIdle();
    };
    settle();
    auto scroll = std::dynamic_pointer_cast<ui::NativeScrollView>(
        tree.find(ui::byKind(ui::NodeKind::native)).element().nativeView());
    auto view = std::dynamic_pointer_cast<SubmittingTextView>(scroll->documentView());
    // After SkipWithError the loop below runs no iteration, so a null view is not used there.
    if (!view || view->string() != draft) state.SkipWithError("the draft did not load");
    for (auto _ : state) {
        view->insertText("x");
        settle();
    }
    // Each pass inserts one byte, so a kept text no longer than the starting draft means the edits
    // never reached the store.
    if ((*Drafts::shared())[Drafts::thread(chat->id)].text.size() <= draft.size()) state.SkipWithError("nothing was kept");
    Drafts::shared()->clear(Drafts::thread(chat->id));
}
BENCHMARK(Keystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexo::parley

int main(int argc, char** argv) { return vexo::parley::bench::runBenchmarks(argc, argv); }
