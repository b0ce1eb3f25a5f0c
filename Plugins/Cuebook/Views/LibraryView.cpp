// The window's two columns, the card, the empty state and what the window presents.

#include "LibraryView.h"

#include "LibraryState.h"
#include "ManageSheet.h"
#include "PromptDetail.h"
#include "PromptSidebar.h"

#include "Library/PromptStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Keyboard.h"
#include "UI/Presentations.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <limits>

namespace cuebook {

using namespace vexo::ui;

namespace {

// Lays out the library window and ties its dialogs and sheets to the shared state. body puts the
// sidebar beside the detail card, then wraps that row step by step in the shortcut button, the
// delete confirmation, the error alert and the two sheets. Each of these is shown while a value in
// the state or the store is set, and dismissing it clears that value. pickFirst runs on appearing
// and whenever the number of prompts changes, so an empty selection is filled again.
constexpr double unbounded = std::numeric_limits<double>::infinity();

}  // namespace

View card(View view, const vexo::Appearance& a) {
    // One shape serves the fill, the border and the clip, so all three share the same corner
    // radius; the clip comes last and also cuts the content at the corners.
    Shape shape = RoundedRectangle(a.radii.card);
    return std::move(view)
        .background(shape.fill(a.colors.card))
        .overlay(shape.strokeBorder(a.colors.stageBorder, 1))
        .clipShape(shape);
}

void LibraryView::pickFirst() const {
    // An existing selection is never replaced, which makes it harmless to call this after each
    // change of the list.
    if (state->selected()) return;
    const std::vector<Prompt>& prompts = store->prompts.peek();
    for (const Prompt& prompt : prompts)
        if (prompt.kind == Prompt::Kind::global) return state->select(prompt.id());
    if (!prompts.empty()) state->select(prompts.front().id());
}

View LibraryView::empty() const {
    const std::shared_ptr<LibraryState> window = state;
    // The text tells two cases apart: the store holds no prompts, or it holds some and none is
    // shown.
    return VStack({.spacing = 10},
                  {Symbol("text.book.closed").font(Font::system(30)).foreground(Color::system(SystemColor::tertiaryLabel)),
                   Text(store->prompts.get().empty() ? "No prompts yet." : "Pick a prompt.")
                       .foreground(Color::system(SystemColor::secondaryLabel)),
                   HStack({Button("New Prompt", [window] { window->newPrompt(std::nullopt, std::nullopt); }),
                           Button("Libraries\u2026", [window] { window->manage(); })})});
}

View LibraryView::detail() const {
    const std::optional<std::string>& selected = state->selected();
    // The prompt's id becomes the view's identity, so what one prompt's detail keeps, such as its
    // copied flag, is not carried over to the next one selected. An id that matches no prompt
    // falls through to the empty state.
    for (const Prompt& prompt : store->prompts.get())
        if (selected && prompt.id() == *selected) return View(PromptDetail(store, state, prompt)).id(prompt.id());
    return empty();
}

View LibraryView::body() const {
    const vexo::Appearance& a = env()[vexo::vexoAppearance];
    const std::shared_ptr<PromptStore> held = store;
    const std::shared_ptr<LibraryState> window = state;
    const LibraryView self = *this;

    View row = HStack({.spacing = 0},
                      {View(PromptSidebar(store, state)).frame({.width = 250}),
                       card(detail().frame({.maxWidth = unbounded, .maxHeight = unbounded}), a)
                           .padding(EdgeInsets{a.metrics.stageGutter, 0, a.metrics.stageGutter, a.metrics.stageGutter})})
                   .foreground(a.colors.text)
                   .background(Rectangle().fill(a.colors.windowBackground));
    // Ctrl+N for the whole window, from a button nobody sees or clicks.
    row = std::move(row).background(Button("", [window] { window->newPrompt(std::nullopt, std::nullopt); })
                                        .keyboardShortcut(KeyboardShortcut{KeyEquivalent{"n"}, vexo::ui::EventModifiers::command})
                                        .opacity(0)
                                        .allowsHitTesting(false)
                                        .accessibilityHidden());

    const std::optional<Prompt>& deleting = state->deleting.get();
    // The dialog is built on each pass, also while nothing is being deleted; the title then has an
    // empty name and stays unseen, because the binding below reports false.
    ConfirmationDialog confirm{
        .title = "Move \u201c" + (deleting ? deleting->title : std::string()) + "\u201d to the Trash?",
        .actions = {{"Move to Trash", ButtonRole::destructive, [window] { window->trashDeleting(); }}},
        .message = deleting && deleting->kind == Prompt::Kind::skill
                       ? "The skill's whole folder goes with it."
                       : "Its file goes to the Trash; a repo library still has it in its history.",
    };
    // The optional prompt doubles as the shown flag. Only false is acted on, since a bare true
    // could not say which prompt is meant.
    row = confirmationDialog(std::move(row),
                             Binding<bool>([window] { return window->deleting.get().has_value(); },
                                           [window](bool shown) {
                                               if (!shown) window->deleting.set(std::nullopt);
                                           }),
                             std::move(confirm));

    const std::optional<std::string>& error = store->error.get();
    row = alert(std::move(row),
                Binding<bool>([held] { return held->error.get().has_value(); },
                              [held](bool shown) {
                                  if (!shown) held->error.set(std::nullopt);
                              }),
                "Couldn't do that", error.value_or(""));

    row = std::move(row).sheet(Binding<bool>([window] { return window->committing.get().has_value(); },
                                             [window](bool shown) {
                                                 if (!shown) window->committing.set(std::nullopt);
                                             }),
                               [held, window] { return View(CommitSheet(held, window)); });
    row = std::move(row).sheet(Binding<bool>([window] { return window->managing.get(); },
                                             [window](bool shown) { window->managing.set(shown); }),
                               [held, window] { return View(ManageSheet(held, window)); });

    // The change is keyed on the count alone: when trashing the selected prompt takes the list
    // from 5 to 4, the selection is already empty and pickFirst chooses again, while an edit that
    // leaves 5 prompts does not trigger it.
    return std::move(row)
        .onAppear([self] { self.pickFirst(); })
        .onChange(store->prompts.get().size(),
                  std::function<void(const std::size_t&, const std::size_t&)>(
                      [self](const std::size_t&, const std::size_t&) { self.pickFirst(); }));
}

}  // namespace cuebook
