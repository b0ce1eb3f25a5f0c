// The prompt detail's header, banner and editor, and the commit sheet.

#include "PromptDetail.h"

#include "GlobalBanner.h"
#include "LibraryControls.h"
#include "LibraryState.h"
#include "PromptActions.h"

#include "Editor/PromptEditor.h"
#include "Library/PromptStore.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/MainThread.h"
#include "Kit/Opening.h"

#include "Base/TextCase.h"
#include "UI/ButtonStyle.h"
#include "UI/Keyboard.h"
#include "UI/Menus.h"
#include "UI/Truncation.h"
#include "UI/Views.h"

#include <chrono>

namespace cuebook {

using namespace vexo::ui;

namespace {

// Builds the right column for one prompt and the sheet that commits a repository library. The
// header's buttons act on copies of the prompt and the shared pointers, so their closures do not
// depend on the view value that made them. Trash only records the prompt in the window's state,
// where the confirmation picks it up. The commit sheet likewise works from the state: committing
// names the library and message holds the text, and clearing committing closes the sheet.
constexpr auto copiedFor = std::chrono::milliseconds(1200);

}  // namespace

std::string PromptDetail::location() const {
    std::optional<PromptLibrary> library = store->library(prompt.library);
    // A library the store no longer knows leaves the name empty rather than failing. A prompt at
    // "work/plan.md" in a library named Notes reads "Notes · work/plan.md".
    std::string line = (library ? library->name : std::string()) + " \u00b7 " + prompt.relative;
    if (prompt.kind == Prompt::Kind::global) line += " \u00b7 loaded by every session on this computer";
    return line;
}

void PromptDetail::copy() const {
    PromptActions::copy(prompt);
    copied.set(true);
    // The timer captures the State handle and not this, because the view value may be gone when it
    // fires 1200 ms later.
    vexo::MainThread::loop().after(copiedFor, [copied = copied] { copied.set(false); });
}

View PromptDetail::header() const {
    // The result is dropped on purpose: the read itself makes the header follow changes to the
    // libraries, which the lookup in location is not relied on to do.
    store->libraries.get();  // the location line names the library
    const PromptDetail self = *this;
    const std::shared_ptr<PromptStore> held = store;
    const std::shared_ptr<LibraryState> window = state;
    const Prompt shown = prompt;
    std::vector<View> row{
        VStack({.alignment = HAlign::leading, .spacing = 1},
               {Text(prompt.title).font(Font::system(13, FontWeight::semibold)).lineLimit(1),
                Text(location())
                    .font(Font::system(11))
                    .foreground(Color::system(SystemColor::secondaryLabel))
                    .lineLimit(1)
                    .truncationMode(TruncationMode::middle)}),
        Spacer(12),
        Text(PromptActions::tokensText(prompt.body))
            .font(Font::system(11))
            .foreground(Color::system(SystemColor::secondaryLabel))
            .monospacedDigit()
            .padding(Edges::trailing, 6),
        BarButton(copied.get() ? "checkmark" : "doc.on.doc", "Copy Text", [self] { self.copy(); }),
        BarButton("folder", "Reveal in File Manager",
                  [held, shown] {
                      // url may yield no path, and the click then does nothing.
                      if (auto path = held->url(shown)) vexo::revealInFileManager({vexo::URL::fileURL(path->string())});
                  }),
    };
    // Global instructions get no trash button; the sidebar's menu and its delete handler keep the
    // same rule.
    if (prompt.kind != Prompt::Kind::global)
        row.push_back(BarButton("trash", "Move to Trash", [window, shown] { window->deleting.set(shown); }));
    return HStack({.spacing = 2}, std::move(row))
        .padding(Edges::leading, 16)
        .padding(Edges::trailing, 8)
        .frame({.height = 44});
}

View PromptDetail::body() const {
    std::vector<View> column{header(), halfDivider()};
    if (prompt.kind == Prompt::Kind::global) {
        column.push_back(GlobalBanner(store, prompt));
        column.push_back(halfDivider());
    }
    // The editor comes last in the column, below the header and, for global instructions, below
    // the banner and its second divider.
    column.push_back(PromptEditor::view({store, state, prompt, env()[vexo::vexoAppearance]}));
    return VStack({.spacing = 0}, std::move(column));
}

void CommitSheet::commit() const {
    // The library and the message are read before committing is cleared; with no library set,
    // nothing is committed and the sheet still closes.
    if (std::optional<vexo::UUID> library = state->committing.peek()) store->commitAndPush(*library, state->message.peek());
    state->committing.set(std::nullopt);
}

View CommitSheet::body() const {
    const std::optional<vexo::UUID>& committing = state->committing.get();
    // The sheet can be built while committing is empty, so the title has to cope with having no
    // library.
    std::optional<PromptLibrary> library = committing ? store->library(*committing) : std::nullopt;
    const std::shared_ptr<LibraryState> window = state;
    const CommitSheet self = *this;
    // Trimming serves only this check: a message of spaces disables the button, while commit
    // passes the text on untrimmed.
    const bool blank = vexo::base::trimHorizontalSpace(state->message.get()).empty();
    return VStack({.alignment = HAlign::leading, .spacing = 12},
                  {Text("Commit and push " + (library ? library->name : std::string()))
                       .font(Font::system(13, FontWeight::semibold)),
                   TextField("Message",
                             Binding<std::string>([window] { return window->message.get(); },
                                                  [window](std::string text) { window->message.set(std::move(text)); }),
                             TextFieldLines{2, 5})
                       .accessibilityLabel("Message")
                       .frame({.width = 380}),
                   HStack({Spacer(),
                           Button([window] { window->committing.set(std::nullopt); }, Text("Cancel"), ButtonRole::cancel)
                               .keyboardShortcut(KeyboardShortcut::cancelAction()),
                           Button("Commit and Push", [self] { self.commit(); })
                               .keyboardShortcut(KeyboardShortcut::defaultAction())
                               .disabled(blank)})})
        .padding(20);
}

}  // namespace cuebook
