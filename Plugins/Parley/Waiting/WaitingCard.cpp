// Drawing the waiting card, sending its answers and keeping its draft.

#include "Waiting/WaitingCard.h"

#include "Chat/Chat.h"
#include "Store/ChatStore.h"
#include "Waiting/OptionButton.h"

#include "Base/TextCase.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Drafts.h"

#include "UI/ButtonStyle.h"
#include "UI/Controls.h"
#include "UI/Scrolling.h"
#include "UI/Shape.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <limits>

namespace vexo::parley {

using namespace ui;
using transcripts::ScreenPrompt;

namespace {

// Shows what the agent waits for, either a parsed prompt or raw terminal text, and sends the
// user's reply to the chat. A plain option is answered on the click; a free-text option or the
// amend row opens a text field, which `sendAnswer` finishes. `choose` and `amend` set one of
// `typing` and `amending` and clear the other, which decides what the field's text is for. While
// the field is open, each edit is saved as a draft tagged with that choice and the prompt, and
// `restoreDraft` reopens the field when the prompt's rows appear and the tag fits.
constexpr double waitingCardInfinity = std::numeric_limits<double>::infinity();

// Ties a draft to its prompt by title and question: "Bash command" and "Do you want to proceed?"
// give "|Bash command|Do you want to proceed?".
std::string promptSuffix(const ScreenPrompt& prompt) { return "|" + prompt.title + "|" + prompt.question.value_or(""); }

}  // namespace

// The key holds only the chat's id, so a chat has one reply draft, and storing one for a new
// prompt replaces the last.
std::string WaitingCard::draftKey(const std::string& chatId) { return Drafts::reply(Drafts::thread(chatId)); }

// Typing for option 3 gives "option:3" plus the suffix, and amending gives "amend" plus the
// suffix. Amending wins if both are set, as it does in `sendAnswer`. `restoreDraft` parses this
// form, so the two must change together.
std::string WaitingCard::mode(const std::optional<Option>& typing, bool amending, const ScreenPrompt& prompt) {
    const std::string tag = amending ? "amend" : "option:" + std::to_string(typing ? typing->number : 0);
    return tag + promptSuffix(prompt);
}

void WaitingCard::storeDraft(const ScreenPrompt& prompt) const {
    // With no field open there is no choice to tag, and a draft already stored stays as it is.
    if (!amending.get() && !typing.get()) return;
    Drafts::shared()->set(Draft{.text = freeText.get(), .attachments = {}, .selection = std::nullopt,
                                .mode = mode(typing.get(), amending.get(), prompt)},
                          draftKey(chat->id));
}

void WaitingCard::restoreDraft(const ScreenPrompt& prompt) const {
    const Draft draft = (*Drafts::shared())[draftKey(chat->id)];
    // A draft without a mode, or one written for another prompt, is passed over but not deleted.
    if (!draft.mode || !draft.mode->ends_with(promptSuffix(prompt))) return;
    // A refusal is restored only if the prompt still accepts one.
    if (draft.mode->starts_with("amend|") && prompt.amendable) {
        amending.set(true);
        freeText.set(draft.text);
        return;
    }
    for (const Option& option : prompt.options) {
        // The closing "|" keeps option 1 from matching a tag such as "option:12|". The option must
        // also still take free text.
        if (option.isFreeText() && draft.mode->starts_with("option:" + std::to_string(option.number) + "|")) {
            typing.set(option);
            freeText.set(draft.text);
            return;
        }
    }
}

void WaitingCard::choose(const ScreenPrompt& prompt, const Option& option) const {
    if (!option.isFreeText()) {
        chat->answer(prompt, option, std::nullopt);
        return;
    }
    // The choice is set before `storeDraft`, which reads it to build the tag. `freeText` is not
    // cleared, so words already typed move over to the new choice.
    typing.set(option);
    amending.set(false);
    answerFocused.set(true);
    storeDraft(prompt);
}

void WaitingCard::amend(const ScreenPrompt& prompt) const {
    amending.set(true);
    typing.set(std::nullopt);
    answerFocused.set(true);
    // Stored at once, so the draft's tag follows the switch to amending without waiting for the
    // next edit.
    storeDraft(prompt);
}

void WaitingCard::sendAnswer(const ScreenPrompt& prompt) const {
    const std::string text(base::trimWhitespace(freeText.get()));
    // Blank text sends nothing and leaves the field and its draft as they are.
    if (text.empty()) return;
    // The same text is a refusal with a reason or the answer to the picked option, depending on
    // which state is set.
    if (amending.get())
        chat->deny(prompt, text);
    else if (const std::optional<Option> picked = typing.get())
        chat->answer(prompt, *picked, text);
    // Setting `freeText` here goes past the field's binding, so the reset does not store an empty
    // draft. The saved draft is removed last, or the sent text could come back when the card next
    // appears.
    freeText.set("");
    typing.set(std::nullopt);
    amending.set(false);
    Drafts::shared()->clear(draftKey(chat->id));
}

View WaitingCard::body() const {
    const Appearance& a = env()[vexoAppearance];
    // Whatever is not a `ScreenPrompt` is taken as `Unknown`, and `std::get` throws on a mismatch,
    // so a further alternative in `waiting.value` needs its own branch.
    View content = std::holds_alternative<ScreenPrompt>(waiting.value)
                       ? prompt(std::get<ScreenPrompt>(waiting.value))
                       : unknown(std::get<Waiting::Unknown>(waiting.value).text);
    return std::move(content)
        .padding(14)
        .frame({.maxWidth = waitingCardInfinity, .alignment = Alignment::leading()})
        .background(RoundedRectangle(16).fill(a.colors.card))
        .overlay(RoundedRectangle(16).strokeBorder(a.colors.separator, 1));
}

View WaitingCard::prompt(const ScreenPrompt& shown) const {
    const Appearance& a = env()[vexoAppearance];
    // The callbacks below outlive this call and so hold a copy of the card.
    const WaitingCard card = *this;
    const std::shared_ptr<ChatStore> target = store;
    const std::string id = chat->id;
    const PromptHeading heading = PromptHeading::of(shown);

    std::vector<View> rows{HStack({.alignment = VAlign::center, .spacing = 7},
                                  {
                                      Symbol(heading.icon).foreground(a.colors.accent),
                                      Text(heading.title)
                                          .font(Font::system(a.type.body.size + 0.5, FontWeight::semibold))
                                          .foreground(a.colors.text),
                                      Spacer(),
                                      Button([target, id] { target->showTerminal(id); }, Text("Show Terminal"))
                                          .buttonStyle(ButtonStyle::plain())
                                          .foreground(a.colors.accent)
                                          .font(Font::system(a.type.small.size)),
                                  })};
    for (const std::string& line : shown.detail)
        rows.push_back(Text(line).font(Font::system(a.type.body.size)).foreground(a.colors.secondaryText).fixedSize(false, true));
    // Code keeps its own width and scrolls sideways, so long lines are not wrapped.
    if (shown.code)
        rows.push_back(ScrollView(ScrollAxes::horizontal,
                                  StyledText({TextRun{.text = *shown.code}})
                                      .font(Font::system(a.type.mono.size, FontWeight::regular, Font::Design::monospaced))
                                      .foreground(a.colors.text)
                                      .textSelection(true)
                                      .fixedSize()
                                      .padding(9))
                           .frame({.maxWidth = waitingCardInfinity, .alignment = Alignment::leading()})
                           .background(RoundedRectangle(8).fill(a.colors.surface)));
    // For a permission prompt the heading has already made use of the question, so it is not
    // repeated here.
    if (shown.question && (shown.kind == ScreenPrompt::Kind::question || shown.kind == ScreenPrompt::Kind::other))
        rows.push_back(Text(*shown.question)
                           .font(Font::system(a.type.body.size + (shown.kind == ScreenPrompt::Kind::question ? 0.5 : 0)))
                           .foreground(a.colors.text));

    std::vector<View> options;
    for (const Option& option : shown.options) {
        // The first option is highlighted as the recommended one, except in a startup prompt.
        const bool primary = option.number == 1 && shown.kind != ScreenPrompt::Kind::startup;
        // The empty string blanks the number column for options that carry `keys`; with no value,
        // `OptionButton` shows the option's own number.
        const std::optional<std::string> number = option.keys ? std::optional<std::string>("") : std::nullopt;
        options.push_back(View(OptionButton{option, primary, number, [card, shown, option] { card.choose(shown, option); }})
                              .id(static_cast<std::int64_t>(option.number)));
    }
    if (shown.amendable) {
        // The amend row is numbered one past the last option, 4 after an option 3, or 1 when there
        // are none. The number serves as the row's id and is not shown.
        const Option amendRow{.number = shown.options.empty() ? 1 : shown.options.back().number + 1,
                              .label = "No, and tell Claude what to do differently"};
        options.push_back(View(OptionButton{amendRow, false, "", [card, shown] { card.amend(shown); }})
                              .id(static_cast<std::int64_t>(amendRow.number)));
    }
    rows.push_back(VStack({.alignment = HAlign::leading, .spacing = 4}, std::move(options)));

    if (typing.get() || amending.get()) {
        const State<std::string> text = freeText;
        // The setter puts the new text into `freeText` before it calls `storeDraft`, which reads
        // it from there; the other order would save the text from before the edit.
        const Binding<std::string> field([text] { return text.get(); },
                                         [card, shown, text](std::string value) {
                                             text.set(std::move(value));
                                             card.storeDraft(shown);
                                         });
        const State<bool> focus = answerFocused;
        // Submitting the field and pressing the button both reach `sendAnswer`. Only the button is
        // disabled for blank text, so the check in `sendAnswer` is what stops a blank submit.
        rows.push_back(HStack({.alignment = VAlign::center, .spacing = 8},
                              {
                                  TextField(amending.get() ? "What should Claude do instead?" : "Your answer", field)
                                      .focused(Binding<bool>([focus] { return focus.get(); }, [focus](bool on) { focus.set(on); }))
                                      .onSubmit([card, shown] { card.sendAnswer(shown); }),
                                  Button([card, shown] { card.sendAnswer(shown); }, Text("Send"))
                                      .disabled(base::trimHorizontalSpace(freeText.get()).empty()),
                              }));
    }
    // `restoreDraft` sets states that this method reads, so it runs when the rows appear and not
    // while they are being built.
    return VStack({.alignment = HAlign::leading, .spacing = 10}, std::move(rows)).onAppear([card, shown] {
        card.restoreDraft(shown);
    });
}

// There are no parsed options to offer here, so the card shows the raw text, up to 180 high before
// it scrolls, and passes bare key presses to the chat. The default shortcut belongs to "Show
// Terminal", so the default key opens the terminal and does not confirm something the card could
// not interpret.
View WaitingCard::unknown(const std::string& text) const {
    const Appearance& a = env()[vexoAppearance];
    const std::shared_ptr<ChatStore> target = store;
    const std::shared_ptr<Chat> thread = chat;
    const std::string id = chat->id;
    return VStack({.alignment = HAlign::leading, .spacing = 10},
                  {
                      HStack({.alignment = VAlign::center, .spacing = 7},
                             {
                                 Symbol("exclamationmark.bubble").foreground(a.colors.accent),
                                 Text("Claude is waiting for you").font(Font::system(a.type.body.size + 0.5, FontWeight::semibold)),
                                 Spacer(),
                             }),
                      ScrollView(StyledText({TextRun{.text = text}})
                                     .font(Font::system(a.type.mono.size - 1, FontWeight::regular, Font::Design::monospaced))
                                     .foreground(a.colors.text)
                                     .textSelection(true)
                                     .frame({.maxWidth = waitingCardInfinity, .alignment = Alignment::leading()})
                                     .padding(8))
                          .frame({.maxHeight = 180})
                          .background(RoundedRectangle(8).fill(a.colors.surface)),
                      HStack({.alignment = VAlign::center, .spacing = 8},
                             {
                                 Button([target, id] { target->showTerminal(id); }, Text("Show Terminal"))
                                     .keyboardShortcut(KeyboardShortcut::defaultAction()),
                                 Button([thread] { thread->press({"enter"}); }, Text("Press Return")),
                                 Button([thread] { thread->press({"esc"}); }, Text("Press Esc")),
                             }),
                  });
}

}  // namespace vexo::parley
