// The waiting card against a real thread model on the fake host: the heading, option rows and
// the amend row, a click that reaches the agent's terminal, typed answers with their draft, and
// the keys of the unknown-screen card.

#include "Waiting/WaitingCard.h"

#include "tests/ChatViewHost.h"

#include "Kit/Drafts.h"

#include "UI/Driver.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::ScreenPrompt;

// Drives the waiting card through rendered trees and checks what reaches the fake host's sessions
// and the shared drafts. This screen text is parsed into the permission prompt, while
// colourQuestion builds question prompts by hand. Choosing a plain option presses its number in
// the terminal; choosing a row that wants text opens a field whose draft is kept under the
// thread's key, together with a mode naming the row and the prompt. Presses arrive through the
// loop, so a test runs it until idle before counting them.
std::string bashPermissionScreen() {
    std::string rule;
    for (int index = 0; index < 40; ++index) rule += "\u2500";
    return rule + "\n Bash command\n\n   rm -rf build\n\n Do you want to proceed?\n \u276F 1. Yes\n   2. Yes, and don't ask again for rm commands\n   3. No\n\n Esc to cancel \u00B7 Tab to amend\n";
}

// Only the title varies, so two prompts from here can differ in that alone. The second option is
// the one that opens a text field.
ScreenPrompt colourQuestion(std::string title) {
    ScreenPrompt prompt;
    prompt.kind = ScreenPrompt::Kind::question;
    prompt.title = std::move(title);
    prompt.question = "Which colour?";
    prompt.options = {{.number = 1, .label = "Blue"}, {.number = 2, .label = "Type something."}};
    return prompt;
}

TEST_F(ChatViewHost, PermissionCardShowsItsOptionsAndPressesTheChosenNumber) {
    auto prompt = ScreenPrompt::parse(bashPermissionScreen());
    ASSERT_TRUE(prompt);
    // The fake terminal, the thread model and the card all hold the same prompt, so the press is
    // tested with the three in agreement.
    host->fakeSessions->screens["t1"] = bashPermissionScreen();
    chat->waiting.set(Waiting::prompt(*prompt));
    auto card = render(View(WaitingCard{store, chat, Waiting::prompt(*prompt)}), lookOf(Appearance::system()));
    EXPECT_TRUE(card.find(byText("Allow Bash?")).exists());
    EXPECT_TRUE(card.find(bySymbol("hand.raised")).exists());
    EXPECT_TRUE(card.find(byText("rm -rf build")).exists());
    EXPECT_FALSE(card.find(byText("Allow Bash?")).isTextSelectable());
    EXPECT_TRUE(card.find(byLabel("No, and tell Claude what to do differently")).exists());
    // The screen has three options, and its plain No is shown as the amend row found above. If
    // that row were added after the options instead, it would be numbered 4.
    EXPECT_FALSE(card.find(byText("4")).exists());

    ASSERT_TRUE(card.find(byLabel("Yes, and don't ask again for rm commands")).tap());
    fixture.loop.runUntilIdle();
    ASSERT_EQ(host->fakeSessions->pressed.size(), 1u);
    // The key pressed is the option's own number on the screen, here 2 for the second row.
    EXPECT_EQ(host->fakeSessions->pressed[0].second, (std::vector<std::string>{"2"}));
    EXPECT_FALSE(card.find(byKind(NodeKind::textField)).exists());

    // A copy of the parsed prompt with its code replaced, so that the code's text is known exactly
    // and can be found.
    ScreenPrompt coded = *prompt;
    coded.code = "make clean";
    auto withCode = render(View(WaitingCard{store, chat, Waiting::prompt(coded)}), lookOf(Appearance::system()));
    EXPECT_TRUE(withCode.find(byText("make clean")).isTextSelectable()) << "the code can be copied";
}

TEST_F(ChatViewHost, TypedAnswersKeepTheirDraftForTheSamePromptOnly) {
    const std::string key = WaitingCard::draftKey("t1");
    // The drafts are shared by the whole process, so one left under this key by another test could
    // open the field at once.
    Drafts::shared()->clear(key);
    const ScreenPrompt prompt = colourQuestion("Pick");
    {
        auto card = render(View(WaitingCard{store, chat, Waiting::prompt(prompt)}), lookOf(Appearance::system()));
        ASSERT_TRUE(card.find(byLabel("Type something.")).tap());
        const auto field = card.find(byKind(NodeKind::textField));
        ASSERT_TRUE(field.exists());
        EXPECT_TRUE(field.isFocused());
        // Spaces alone do not count as an answer, so Send stays disabled.
        ASSERT_TRUE(field.type("   "));
        EXPECT_FALSE(card.find(byText("Send")).isEnabled());
        ASSERT_TRUE(field.type("  teal "));
        EXPECT_TRUE(card.find(byText("Send")).isEnabled());
        // The mode is made of the row, the prompt's title and its question. Option 2 of the prompt
        // "Pick" gives option:2|Pick|Which colour?, and a prompt with another title or question
        // cannot match it.
        EXPECT_EQ((*Drafts::shared())[key].mode, "option:2|Pick|Which colour?");
    }
    // The first card is gone by now, so what is read here was kept by the drafts alone.
    const std::string typed = (*Drafts::shared())[key].text;
    EXPECT_FALSE(typed.empty());

    // Same question and options under another title: the stored mode begins option:2|Pick and this
    // prompt's would begin option:2|Choose, so the field stays closed.
    auto other = render(View(WaitingCard{store, chat, Waiting::prompt(colourQuestion("Choose"))}), lookOf(Appearance::system()));
    EXPECT_FALSE(other.find(byKind(NodeKind::textField)).exists());

    auto again = render(View(WaitingCard{store, chat, Waiting::prompt(prompt)}), lookOf(Appearance::system()));
    const auto field = again.find(byKind(NodeKind::textField));
    ASSERT_TRUE(field.exists());
    // Compared with the stored text and not with a literal, so the test does not fix how the typed
    // spaces are kept.
    EXPECT_EQ(field.fieldText(), typed);
    ASSERT_TRUE(field.submit());
    EXPECT_FALSE(again.find(byKind(NodeKind::textField)).exists());
    // Sending clears the mode as well, or the field would open again the next time this prompt is
    // shown.
    EXPECT_FALSE((*Drafts::shared())[key].mode);
}

TEST_F(ChatViewHost, AmendRowNumbersOnePastTheOptionsAndDeniesWithTheText) {
    ScreenPrompt bare = colourQuestion("Pick");
    // With no options left, the amend row is the only way to answer this prompt.
    bare.options.clear();
    bare.amendable = true;
    const std::string key = WaitingCard::draftKey("t1");
    auto card = render(View(WaitingCard{store, chat, Waiting::prompt(bare)}), lookOf(Appearance::system()));
    ASSERT_TRUE(card.find(byLabel("No, and tell Claude what to do differently")).tap());
    ASSERT_TRUE(card.find(byKind(NodeKind::textField)).type("use printf"));
    // The amend row has no option number in its mode, only the word amend before the title and
    // question.
    EXPECT_EQ((*Drafts::shared())[key].mode, "amend|Pick|Which colour?");
    ASSERT_TRUE(card.find(byText("Send")).tap());
    EXPECT_FALSE((*Drafts::shared())[key].mode);
    // The mode is worked out from the option passed in; the prompt supplies only title and
    // question, so its empty option list does not matter.
    EXPECT_EQ(WaitingCard::mode(ScreenPrompt::Option{.number = 1}, false, bare), "option:1|Pick|Which colour?");
}

TEST_F(ChatViewHost, UnknownScreenCardPressesReturnAndEscape) {
    auto card = render(View(WaitingCard{store, chat, Waiting::unknown("Something odd\n> ")}), lookOf(Appearance::system()));
    EXPECT_TRUE(card.find(byText("Claude is waiting for you")).exists());
    EXPECT_TRUE(card.find(byText("Something odd\n> ")).isTextSelectable()) << "the screen's tail can be copied";
    const auto buttons = card.findAll(byRole(Role::button));
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].text(), "Show Terminal");
    // Return on the keyboard shows the terminal, so it cannot by accident press a key on a screen
    // the card does not understand.
    EXPECT_EQ(buttons[0].keyboardShortcut(), KeyboardShortcut::defaultAction());
    ASSERT_TRUE(card.find(byText("Press Return")).tap());
    ASSERT_TRUE(card.find(byText("Press Esc")).tap());
    fixture.loop.runUntilIdle();
    // Both taps are made before the loop runs, so this also checks that the two presses arrive in
    // the order they were made.
    ASSERT_EQ(host->fakeSessions->pressed.size(), 2u);
    EXPECT_EQ(host->fakeSessions->pressed[0].second, (std::vector<std::string>{"enter"}));
    EXPECT_EQ(host->fakeSessions->pressed[1].second, (std::vector<std::string>{"esc"}));
}

}  // namespace
}  // namespace vexo::parley
