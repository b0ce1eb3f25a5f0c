// Answers: messages typed into threads, key presses after the prompt is checked, and delivery that
// survives a blocked session, a failure and a restart.

#include "CritiqueFixture.h"
#include "Harvest/PromptSignature.h"

#include "Kit/Drafts.h"

#include <gtest/gtest.h>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;

const std::string permissionScreen =
    "\n Bash command\n\n   rm -rf build\n   Remove the build folder\n\n Do you want to proceed?\n"
    " \u276F 1. Yes\n   2. Yes, and don't ask again for rm commands in /w/app\n   3. No, and tell Claude what to do "
    "differently (esc)\n";

struct AnswersTest : ::testing::Test, testing::CritiqueFixture {
    // Fills the card from what `readPrompt` finds on the screen, so its signature is the one the
    // same screen gives again when an answer is checked. The id is fixed, so a test that needs a
    // second card in one store sets its own id before adding it.
    Card screenCard(const std::string& screen) {
        std::optional<ScreenPrompt> prompt = readPrompt(screen);
        EXPECT_TRUE(prompt);
        Card made = card("screen-t-1", "t", Card::Kind::ask, Card::Source::screen);
        made.shape = prompt->kind == ScreenPrompt::Kind::permission ? Card::Shape::permission : Card::Shape::choice;
        made.signature = promptSignature(*prompt);
        made.body.command = prompt->code;
        made.body.detail = prompt->detail;
        made.body.options.clear();
        for (const auto& option : prompt->options)
            made.body.options.push_back({option.number, option.label, {}, {}, {}, false, false});
        made.body.selected = 1;
        return made;
    }
};

TEST_F(AnswersTest, ToolAnswersAreTypedIntoTheThread) {
    sessions.setSessions({agentSession("t")});
    CardStore& cards = make();
    cards.add(card("ask-1", "t"));
    cards.pick(*cards.card("ask-1"), cards.card("ask-1")->body.options[1]);
    cards.add(card("ask-2", "t"));
    // The extra text is joined in two ways: the thread receives "Hold. soon", while the card
    // records "Hold: soon".
    cards.pick(*cards.card("ask-2"), cards.card("ask-2")->body.options[1], "soon");
    cards.add(card("proof-1", "t", Card::Kind::proof));
    cards.reply(*cards.card("proof-1"), "  looks good \n");
    cards.add(card("ask-3", "t"));
    // A reply of nothing but whitespace counts as no reply: nothing is sent and the card stays
    // open.
    cards.reply(*cards.card("ask-3"), " \n ");
    loop.loop.runUntilIdle();
    std::vector<std::string> sent;
    for (const auto& [id, text] : sessions.sent) sent.push_back(text);
    EXPECT_EQ(sent, (std::vector<std::string>{"Answer to your ask \"Deploy?\": Hold",
                                              "Answer to your ask \"Deploy?\": Hold. soon",
                                              "About \"Deploy?\": looks good"}));
    EXPECT_EQ(cards.card("ask-1")->answer, "Hold");
    EXPECT_EQ(cards.card("ask-2")->answer, "Hold: soon");
    EXPECT_EQ(cards.card("proof-1")->answer, "looks good");
    EXPECT_EQ(cards.card("ask-3")->status, Card::Status::open);
    EXPECT_TRUE(cards.undelivered().empty());
}

TEST_F(AnswersTest, ABlockedSessionGetsTheMessageWhenItMovesOnAndNoSessionStartsTheAgent) {
    sessions.setSessions({agentSession("t", SessionActivity::blocked("permission"))});
    CardStore& cards = make();
    cards.add(card("ask-1", "t"));
    cards.pick(*cards.card("ask-1"), cards.card("ask-1")->body.options[0]);
    loop.loop.runUntilIdle();
    // The card counts as answered as soon as the pick is made, even though the message still waits
    // for the blocked session.
    EXPECT_EQ(cards.card("ask-1")->status, Card::Status::answered);
    EXPECT_TRUE(sessions.sent.empty());
    sessions.setSessions({agentSession("t")});
    cards.sessionsChanged();
    loop.loop.runUntilIdle();
    ASSERT_EQ(sessions.sent.size(), 1u);

    // No session in the list has the thread "gone", so the answer becomes the first prompt of an
    // agent started in the card's folder.
    cards.add(card("ask-2", "gone"));
    cards.pick(*cards.card("ask-2"), cards.card("ask-2")->body.options[0]);
    loop.loop.runUntilIdle();
    ASSERT_EQ(sessions.started.size(), 1u);
    EXPECT_EQ(sessions.started[0].thread, SessionID("gone"));
    EXPECT_EQ(sessions.started[0].folder, "/w/app");
    EXPECT_EQ(sessions.started[0].prompt, "Answer to your ask \"Deploy?\": Ship");
}

TEST_F(AnswersTest, AFailedDeliveryReopensTheCardAndGivesTheReplyBack) {
    sessions.setSessions({agentSession("t")});
    // Sending fails only once the loop runs, after the reply was accepted. The store then has to
    // take the answer back, keep the typed text as the card's draft and drop the message from the
    // undelivered ones, or it would go out again later.
    sessions.failure = SessionError::failed("the terminal is gone");
    CardStore& cards = make();
    cards.add(card("ask-1", "t"));
    cards.reply(*cards.card("ask-1"), "use printf");
    loop.loop.runUntilIdle();
    EXPECT_EQ(cards.card("ask-1")->status, Card::Status::open);
    EXPECT_EQ(cards.card("ask-1")->answer, std::nullopt);
    EXPECT_EQ(cards.errors().peek().at("ask-1"), "Couldn't send it: the terminal is gone");
    EXPECT_EQ((*Drafts::shared())[Drafts::reply("card:ask-1")].text, "use printf");
    EXPECT_TRUE(cards.undelivered().empty());

    Card lost = card("ask-2", "nowhere");
    // Without a session or a folder there is nowhere to start an agent. The failure set above is
    // cleared before the pick, so the error can only come from the missing folder.
    lost.folder.reset();
    cards.add(lost);
    sessions.failure.reset();
    cards.pick(*cards.card("ask-2"), lost.body.options[0]);
    loop.loop.runUntilIdle();
    EXPECT_EQ(cards.errors().peek().at("ask-2"), "Couldn't send it: the thread's folder isn't known");
}

TEST_F(AnswersTest, AWaitingMessageIsDeliveredAfterARestart) {
    sessions.setSessions({agentSession("t", SessionActivity::blocked())});
    CardStore& cards = make();
    cards.add(card("ask-1", "t"));
    cards.pick(*cards.card("ask-1"), cards.card("ask-1")->body.options[0]);
    loop.loop.runUntilIdle();
    sessions.setSessions({agentSession("t")});
    CardStore& again = restart();
    // Checked before `sessionsChanged`, which shows that the new store read the waiting message
    // back from what the old one had saved.
    EXPECT_EQ(again.undelivered().size(), 1u);
    again.sessionsChanged();
    loop.loop.runUntilIdle();
    ASSERT_EQ(sessions.sent.size(), 1u);
    EXPECT_EQ(sessions.sent[0].second, "Answer to your ask \"Deploy?\": Ship");
    EXPECT_TRUE(again.undelivered().empty());
}

TEST_F(AnswersTest, KeyAnswersPressTheOptionOnceAndWalkToTheRefusal) {
    sessions.screens["t"] = permissionScreen;
    CardStore& cards = make();
    Card asked = screenCard(permissionScreen);
    cards.add(asked);
    cards.pick(asked, asked.body.options[0]);
    // Comes before the loop has run, so the first pick's keys aren't pressed yet; still only one
    // "1" may reach the terminal.
    cards.pick(asked, asked.body.options[0]);  // a double pick
    loop.loop.runUntilIdle();
    ASSERT_EQ(sessions.pressed.size(), 1u);
    EXPECT_EQ(sessions.pressed[0].second, std::vector<std::string>{"1"});
    EXPECT_EQ(cards.card(asked.id)->answer, "Yes");
    EXPECT_EQ(host->logLines.back().message, asked.id + " keys 1");

    asked.id = "screen-t-2";
    cards.add(asked);
    cards.reply(asked, "use printf");
    loop.loop.runUntilIdle();
    ASSERT_EQ(sessions.pressed.size(), 2u);
    // The highlight is on option 1 and the refusal is option 3, so 3 - 1 = 2 steps down, then tab
    // before the text can be typed.
    EXPECT_EQ(sessions.pressed[1].second, (std::vector<std::string>{"down", "down", "tab"}));
    EXPECT_TRUE(sessions.forced.empty());
    // The text follows the keys after a delay, so it appears only when the test clock moves on.
    loop.loop.advance(400ms);
    ASSERT_EQ(sessions.forced.size(), 1u);
    EXPECT_EQ(sessions.forced[0].second, "use printf");
    EXPECT_EQ(cards.card(asked.id)->answer, "No: use printf");
}

TEST_F(AnswersTest, KeysGoOnlyToTheSamePromptAndCountFromTheHighlightOnScreen) {
    struct Case {
        const char* name;
        std::string screen;
        std::optional<std::vector<std::string>> keys;
    };
    std::string moved = permissionScreen;
    // The arrow takes three bytes in UTF-8, so the length comes from `size()`; the plain text
    // replaced next is exactly 9 characters. With the highlight on option 2, the refusal is 3 - 2
    // = 1 step down.
    moved.replace(moved.find("\u276F 1."), std::string("\u276F 1.").size(), "  1.");
    moved.replace(moved.find("  2. Yes,"), 9, "\u276F 2. Yes,");
    std::string otherCommand = permissionScreen;
    // The options stay the same and only the command differs, so this case fails if the signature
    // leaves the command out.
    otherCommand.replace(otherCommand.find("rm -rf build"), 12, "rm -rf /");
    for (const Case& c : {Case{"highlight moved", moved, std::vector<std::string>{"down", "tab"}},
                          Case{"another command", otherCommand, std::nullopt},
                          Case{"no prompt", "$ ", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        sessions.pressed.clear();
        sessions.screens["t"] = c.screen;
        if (!store) make();
        // The card always comes from the unchanged screen, while the session shows the case's own.
        // All cases share one store, hence an id for each.
        Card asked = screenCard(permissionScreen);
        asked.id = std::string("screen-") + c.name;
        store->add(asked);
        store->reply(asked, "no");
        loop.loop.runUntilIdle();
        if (c.keys) {
            ASSERT_EQ(sessions.pressed.size(), 1u);
            EXPECT_EQ(sessions.pressed[0].second, *c.keys);
        } else {
            EXPECT_TRUE(sessions.pressed.empty());
            // A changed prompt makes the card stale instead of reopening it, since its answer no
            // longer fits what is on screen.
            EXPECT_EQ(store->card(asked.id)->status, Card::Status::stale);
            EXPECT_EQ(store->errors().peek().at(asked.id), CardStore::promptChanged);
        }
        // Lets the delayed text of the first case go out before the next case changes the screen.
        loop.loop.advance(1s);
    }
}

TEST_F(AnswersTest, RefusedKeysLeaveTheCardOpenWithTheReason) {
    sessions.screens["t"] = permissionScreen;
    sessions.failure = SessionError::failed("no terminal");
    CardStore& cards = make();
    Card asked = screenCard(permissionScreen);
    cards.add(asked);
    cards.pick(asked, asked.body.options[1]);
    loop.loop.runUntilIdle();
    EXPECT_EQ(cards.card(asked.id)->status, Card::Status::open);
    // The reason stands alone here, without the "Couldn't send it: " that a failed message gets.
    EXPECT_EQ(cards.errors().peek().at(asked.id), "no terminal");
}

}  // namespace
}  // namespace vexo::critique
