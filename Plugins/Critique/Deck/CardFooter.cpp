// The card's footer: the reply field, the proof row, the ask and note row, and sending a reply.

#include "Deck/CardView.h"

#include "Presentation.h"
#include "Store/CardStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/StandardButtonStyles.h"
#include "UI/Views.h"

namespace vexo::critique {

using namespace ui;

namespace {

// Only spaces and tabs: a text of line feeds still enables "Send" (and then sends nothing).
bool onlySpacesAndTabs(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// The order of the tests decides the hint. A chosen free-text option wins over the card's own kind
// and shape, because send() will then answer with that option rather than with a plain reply.
std::string CardView::placeholder() const {
    if (const std::optional<Option>& option = freeText.get()) return option->label + "\u2026";
    if (card.kind == Card::Kind::proof) return "Feedback for the thread\u2026";
    if (card.shape == Card::Shape::note) return "Type to the terminal\u2026";
    if (card.shape == Card::Shape::permission) return "No, and tell it what to do instead\u2026";
    return "Reply\u2026";
}

// Reached from the field's submit, the Send button and its Command-Return shortcut. The emptiness
// test on the trimmed text therefore has to be here too, as submitting the field does not go
// through the button's disabled state. Blank text returns early and leaves the field open.
void CardView::send() const {
    const std::string trimmedText = trimmed(text.get());
    if (trimmedText.empty()) return;
    // A copy, not a reference into the state, so the option stays valid whatever the store call
    // does to the view. It is read before closeReply() resets freeText.
    if (const std::optional<Option> option = freeText.get())
        store->pick(card, *option, trimmedText);
    else
        store->reply(card, trimmedText);
    // Has to follow the store call: it empties the text and clears the saved draft.
    closeReply();
}

// Gives no button when three things hold together: the card's body does not allow another answer,
// its shape is not a note, and it came from the screen. A card from another source gets the button
// even if allowsOther is false.
std::optional<View> CardView::actions() const {
    if (!card.body.allowsOther && card.shape != Card::Shape::note && card.source == Card::Source::screen)
        return std::nullopt;
    const CardView self = *this;
    return Button(card.shape == Card::Shape::note ? "Reply\u2026" : "Reply Instead\u2026",
                  [self] { self.setReplying(true); })
        .buttonStyle(borderedButtonStyle());
}

View CardView::footer() const {
    const Appearance& a = env()[vexoAppearance];
    const CardView self = *this;
    const std::shared_ptr<CardStore> target = store;
    const Card shown = card;
    std::vector<View> row;
    // Tested before the card's kind, so an open reply replaces the usual buttons on proof cards as
    // well as on the others.
    if (replying.get()) {
        // Edits go through setText(), which also saves the draft, so half-typed text is stored as
        // it changes and not just when it is sent.
        row.push_back(TextField(placeholder(),
                                Binding<std::string>([self] { return self.text.get(); },
                                                     [self](std::string value) { self.setText(std::move(value)); }),
                                {.minimum = 1, .maximum = 4})
                          .onSubmit([self] { self.send(); })
                          .frame({.maxWidth = unbounded}));
        row.push_back(Button("Send", [self] { self.send(); })
                          .buttonStyle(borderedButtonStyle())
                          .keyboardShortcut({KeyEquivalent::returnKey(), EventModifiers::command})
                          .disabled(onlySpacesAndTabs(text.get())));
        // Cancel throws the text away along with its saved draft; loadDraft() then has nothing to
        // bring back.
        row.push_back(Button("Cancel", [self] { self.closeReply(); }).buttonStyle(borderedButtonStyle()));
    } else if (card.kind == Card::Kind::proof) {
        // The action owns a copy of the card and a share of the store, so it works on the card as
        // it was when this row was built.
        row.push_back(Button("Done", [target, shown] { target->markDone(shown); })
                          .buttonStyle(borderedProminentButtonStyle())
                          .help("Clear it from Recently done; the thread isn't told"));
        row.push_back(Button("Reply\u2026", [self] { self.setReplying(true); })
                          .buttonStyle(borderedButtonStyle())
                          .help("Send the thread feedback on this work, as an ordinary message"));
        row.push_back(Spacer(8));
        row.push_back(Button("Open Thread", [target, shown] { target->openThread(shown); }).buttonStyle(borderedButtonStyle()));
    } else {
        // An empty view stands in when actions() gives none, so the spacer still pushes Dismiss
        // and Open Thread to the far side.
        row.push_back(actions().value_or(View()));
        row.push_back(Spacer(8));
        row.push_back(Button("Dismiss", [target, id = card.id] { target->dismiss(id); })
                          .buttonStyle(ButtonStyle::borderless())
                          .foreground(a.colors.tertiaryText)
                          .help("Take it off the stack without answering"));
        row.push_back(Button("Open Thread", [target, shown] { target->openThread(shown); }).buttonStyle(borderedButtonStyle()));
    }
    return HStack({.alignment = VAlign::center, .spacing = 8}, std::move(row)).font(Font::system(12));
}

}  // namespace vexo::critique
