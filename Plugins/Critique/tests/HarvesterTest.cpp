// The prompt harvester on the manual clock: one card per distinct prompt, terminal-tail cards,
// stale cards when sessions move on, and the question or plan read from the transcript.

#include "CritiqueFixture.h"
#include "Harvest/Harvester.h"
#include "Harvest/PromptSignature.h"
#include "Harvest/Transcript.h"

#include "Base/TranscriptFolder.h"

#include <gtest/gtest.h>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;

// Drives a Harvester over fake sessions whose screen text the tests write by hand, and checks the
// cards that appear in the store. A test sets sessions.screens first and then calls list(), since
// list() runs the loop until idle and the first card is expected straight after it. Advancing the
// manual clock lets later polls meet a changed screen, which keeps the card, replaces it or makes
// it stale. The plan and question tests also write a transcript file for the session's folder, and
// the harvester takes the fuller wording from there.
std::string questionScreen(const std::string& question, int highlighted = 1) {
    std::string screen = "\n \xE2\x98\x90 Pick one\n\n " + question + "\n\n";
    const char* labels[] = {"Red", "Blue", "Chat about this", "Type something."};
    // The marker and the blanks that replace it are both three columns wide, so moving the
    // highlight changes nothing else on the screen. With highlighted at 2 the second row reads " ❯
    // 2. Blue" and the others start with three spaces.
    for (int i = 1; i <= 4; ++i)
        screen += std::string(i == highlighted ? " \xE2\x9D\xAF " : "   ") + std::to_string(i) + ". " + labels[i - 1] + "\n";
    return screen;
}

struct HarvesterTest : ::testing::Test, testing::CritiqueFixture {
    std::shared_ptr<Harvester> harvester;
    // Initialized from the fixture's scratch folder, which exists already because bases are built
    // before members. The underscore and the dot in the name are there on purpose: both turn into
    // hyphens in the transcript folder's key.
    std::string folder = (scratch.path() / "my_app.new").string();

    // The store is handed to the Harvester, so make() has to run before the Harvester is built.
    HarvesterTest() {
        std::filesystem::create_directories(folder);
        make();
        harvester = std::make_shared<Harvester>(store);
    }
    // Stops the polling while the store, the loop and the fake sessions are still alive: this body
    // runs before any member or base is destroyed.
    ~HarvesterTest() { harvester->stop(); }

    // The fake host and the harvester get the same list, so what the harvester is told agrees with
    // what it can look up. Running the loop until idle lets a test inspect the store on its next
    // line without advancing the clock.
    void list(std::vector<SessionInfo> list) {
        sessions.setSessions(list);
        harvester->update(list);
        loop.loop.runUntilIdle();
    }
    std::vector<Card> open() { return store->openCards("t", Card::Source::screen); }
    // Each call replaces the whole transcript, as the stream opens the file truncated. The stream
    // is a temporary, so the text is flushed and closed before the next poll can read it. The path
    // is dereferenced unchecked and must therefore exist for "t" and this folder.
    void transcript(const std::string& lines) {
        std::filesystem::path path = *base::transcriptPath("t", folder, base::claudeHome());
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << lines;
    }
};

// The signature joins the title, the question and "number.label" of each option with bars. A
// missing question leaves its place empty, giving "Bash||1.Yes|2.No", and with the options gone as
// well "Bash|" remains.
TEST(PromptSignature, ReadsTitleQuestionAndOptionsOnly) {
    ScreenPrompt prompt;
    prompt.title = "Bash";
    prompt.question = "Do you want to proceed?";
    prompt.options = {{1, "Yes", {}, true, {}}, {2, "No", {}, false, {}}};
    EXPECT_EQ(Harvester::signature(prompt), "Bash|Do you want to proceed?|1.Yes|2.No");
    // Highlight and detail stay out of the signature; otherwise pressing an arrow key in the
    // terminal would make the same prompt look like a new one.
    ScreenPrompt moved = prompt;
    moved.options[0].selected = false;
    moved.options[1].selected = true;
    moved.detail = {"more"};
    EXPECT_EQ(Harvester::signature(moved), Harvester::signature(prompt));
    prompt.question.reset();
    EXPECT_EQ(Harvester::signature(prompt), "Bash||1.Yes|2.No");
    prompt.options.clear();
    EXPECT_EQ(Harvester::signature(prompt), "Bash|");
}

TEST_F(HarvesterTest, OneCardPerDistinctPromptAndStaleWhenTheSessionMovesOn) {
    sessions.screens["t"] = questionScreen("Which color?");
    list({agentSession("t", SessionActivity::blocked("question"), folder)});
    ASSERT_EQ(open().size(), 1u);
    Card first = open()[0];
    EXPECT_EQ(first.title, "Which color?");
    EXPECT_EQ(first.context, "Pick one");
    EXPECT_EQ(first.shape, Card::Shape::choice);
    EXPECT_TRUE(first.id.starts_with("screen-t-"));
    // Row 3, "Chat about this", is not offered as an option, yet the rest keep the numbers they
    // have on the screen. Index 2 therefore holds number 4, the free-text row, and a position in
    // the list must not be taken for an option's number.
    std::vector<std::int64_t> numbers;
    for (const Option& option : first.body.options) numbers.push_back(option.number);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_TRUE(first.body.options[2].freeText);
    EXPECT_TRUE(first.body.allowsOther);

    // Only the highlight moves, from row 1 to row 2, so the next poll has to find the same prompt
    // and leave its card alone, ID included.
    sessions.screens["t"] = questionScreen("Which color?", 2);
    loop.loop.advance(1s);
    EXPECT_EQ(open().size(), 1u);
    EXPECT_EQ(open()[0].id, first.id);

    // A different question closes the old card as stale and opens another within one poll, so the
    // session never shows two open screen cards here.
    sessions.screens["t"] = questionScreen("Which shade?");
    loop.loop.advance(1s);
    ASSERT_EQ(open().size(), 1u);
    EXPECT_NE(open()[0].id, first.id);
    EXPECT_EQ(store->card(first.id)->status, Card::Status::stale);

    // Once the session works again the prompt is gone: its card closes and no poll is left running
    // for it.
    list({agentSession("t", SessionActivity::working(), folder)});
    EXPECT_TRUE(open().empty());
    EXPECT_EQ(harvester->pollCountForTesting(), 0u);
}

// Question and options are identical for both commands, so the command text itself has to tell the
// prompts apart. Without that, an approval meant for the first command could be given on a card
// that now stands for the second.
TEST_F(HarvesterTest, APermissionPromptForAnotherCommandIsANewPrompt) {
    auto screen = [](const std::string& command) {
        return "\n Bash command\n\n   " + command + "\n   Clean up\n\n Do you want to proceed?\n \u276F 1. Yes\n   2. No\n";
    };
    sessions.screens["t"] = screen("rm -rf build");
    list({agentSession("t", SessionActivity::blocked("permission"), folder)});
    ASSERT_EQ(open().size(), 1u);
    EXPECT_EQ(open()[0].shape, Card::Shape::permission);
    EXPECT_NE(open()[0].context->find("rm -rf build"), std::string::npos);
    std::string first = open()[0].id;
    sessions.screens["t"] = screen("rm -rf /");
    loop.loop.advance(1s);
    ASSERT_EQ(open().size(), 1u);
    EXPECT_NE(open()[0].id, first);
    EXPECT_NE(open()[0].context->find("rm -rf /"), std::string::npos);
}

TEST_F(HarvesterTest, TrustStartsNothingAndOtherAgentsGetOneTailCardInTheFourthPass) {
    sessions.screens["t"] = "$ codex\n\n Allow command?\n  yes / no\n";
    list({agentSession("t", SessionActivity::blocked("trust"), folder)});
    EXPECT_EQ(harvester->pollCountForTesting(), 0u);

    SessionInfo codex = agentSession("t", SessionActivity::blocked("permission"), folder);
    codex.agent = "codex";
    list({codex});
    // With one pass at the listing and one a second after it, the passes at 0, 1 and 2 s make no
    // card. The pass at 3 s is the fourth and makes it.
    loop.loop.advance(2s);
    EXPECT_TRUE(store->openCards("t", Card::Source::screen).empty());
    loop.loop.advance(1s);
    std::vector<Card> cards = store->openCards("t", Card::Source::screen);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].title, "Asking for permission");
    EXPECT_EQ(cards[0].kind, Card::Kind::note);
    EXPECT_TRUE(cards[0].body.textIsTerminal);
    EXPECT_EQ(cards[0].signature, std::nullopt);
    loop.loop.advance(5s);
    // Counts every card in the store, closed ones too, so a card that was made stale and replaced
    // on each pass would show up here.
    EXPECT_EQ(store->cards().peek().size(), 1u);

    list({});
    EXPECT_EQ(store->card(cards[0].id)->status, Card::Status::stale);
}

TEST_F(HarvesterTest, ThePendingPlanOrQuestionRefinesTheCard) {
    transcript(R"({"message":{"content":[{"type":"tool_use","id":"p1","name":"ExitPlanMode","input":{"plan":"1. Do it"}}]}})"
               "\n");
    sessions.screens["t"] = questionScreen("Would you like to proceed?");
    // The screen asks only "Would you like to proceed?"; the title comes from the plan being
    // pending, and the plan's text from the transcript's tool call, which has no result yet.
    list({agentSession("t", SessionActivity::blocked("plan"), folder)});
    ASSERT_EQ(open().size(), 1u);
    EXPECT_EQ(open()[0].title, "Approve the plan");
    EXPECT_EQ(open()[0].body.plan, "1. Do it");

    transcript(R"({"message":{"content":[{"type":"tool_use","id":"q1","name":"AskUserQuestion","input":{"questions":[)"
               R"({"question":"Which colour, really?","header":"Colour","options":[{"label":"Red","description":"warm","preview":"#f00"}]}]}}]}})"
               "\n");
    // The transcript was rewritten before the screen changes, so the poll that meets the new
    // prompt finds its question already there. The transcript's wording then wins over the
    // screen's: "Which colour, really?" becomes the title and the header "Colour" the context.
    sessions.screens["t"] = questionScreen("Which color?");
    loop.loop.advance(1s);
    ASSERT_EQ(open().size(), 1u);
    EXPECT_EQ(open()[0].title, "Which colour, really?");
    EXPECT_EQ(open()[0].context, "Colour");
    EXPECT_EQ(open()[0].body.options[0].detail, "warm");
    EXPECT_EQ(open()[0].body.options[0].preview, "#f00");
}

TEST_F(HarvesterTest, TranscriptsAreFoundAndReadFromTheirEnd) {
    EXPECT_EQ(base::transcriptFolderKey("/Users/me/my_app.new"), "-Users-me-my-app-new");
    // q1 never gets a result, while q2 is asked later and answered. The pending question is
    // therefore Q1, which is found only if the answered call and the broken line between the two
    // are passed over.
    std::string ask = R"({"message":{"content":[{"type":"tool_use","id":"q1","name":"AskUserQuestion","input":{"questions":[{"question":"Q1?","options":[]}]}}]}})";
    std::string later = R"({"message":{"content":[{"type":"tool_use","id":"q2","name":"AskUserQuestion","input":{"questions":[{"question":"Q2?"}]}}]}})";
    std::string answer = R"({"message":{"content":[{"type":"tool_result","tool_use_id":"q2"}]}})";
    // 600 KB, the reading window starting inside a three-byte "…".
    std::string filler = "{\"text\":\"tool_";
    std::string padding;
    while (padding.size() < 600000) padding += filler + std::string(100, 'x') + "\xE2\x80\xA6\"}\n";
    std::string tail = ask + "\n{broken tool_\n" + later + "\n" + answer + "\n";
    std::string whole = padding + tail;
    std::size_t cut = whole.size() - Transcript::window;
    std::size_t ellipsis = whole.rfind("\xE2\x80\xA6", cut);
    whole.insert(ellipsis, std::string(cut - ellipsis - 1, 'y'));  // moves the window's start to the ellipsis' second byte
    transcript(whole);
    std::optional<Transcript::Pending> pending = Transcript::pending("t", folder);
    ASSERT_TRUE(pending);
    const auto* questions = std::get_if<std::vector<Transcript::Question>>(&*pending);
    ASSERT_TRUE(questions);
    EXPECT_EQ(questions->at(0).question, "Q1?");

    // A linked folder is found through its resolved path, an unknown folder by scanning.
    std::filesystem::path link = scratch.path() / "link";
    std::filesystem::create_directory_symlink(folder, link);
    EXPECT_TRUE(Transcript::url("t", link.string()));
    EXPECT_TRUE(Transcript::url("t", std::nullopt));
    // An ID that steps out of its folder finds nothing, even when the folder is unknown and the
    // search falls back to scanning.
    EXPECT_FALSE(Transcript::url("../t", std::nullopt));
}

}  // namespace
}  // namespace vexo::critique
