// The agent tools: what they accept, every refusal, the cards they make, and the lane check on
// repositories made by the test.

#include "CritiqueFixture.h"
#include "Tools/Tools.h"

#include "Kit/JSONValue.h"

#include "Base/Graphemes.h"
#include "Base/JsonParser.h"

#include "TestSupport/GitRepositories.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;

// Calls the ask and proof tools with JSON arguments, as an agent would, and compares the result
// text or the refusal and the cards left in the store. mcpCall() builds the call, ask() and
// proof() hand it to the tool, and run() drives the returned task to its end and turns a thrown
// MCPToolError into a "refused: " text. A call waits until the store has heard of the sessions, so
// the constructor lists one agent session and calls sessionsChanged() before any test body runs.
// The lane tests add real git repositories and a script that hangs in git's place.
struct ToolsTest : ::testing::Test, testing::CritiqueFixture {
    ToolsTest() {
        sessions.setSessions({agentSession("t")});
        make().sessionsChanged();
    }
    // The text must be a JSON object, as asObject() is dereferenced unchecked. The arguments are
    // copied into a map of their own, so the call does not depend on the parsed value after this
    // returns.
    std::shared_ptr<MCPCall> mcpCall(const std::string& json, std::string session = "t") {
        JSONValue value = decodeValue<JSONValue>(base::parseJson(json));
        std::map<std::string, JSONValue> arguments(value.asObject()->begin(), value.asObject()->end());
        return std::make_shared<MCPCall>(SessionID(std::move(session)), std::move(arguments), std::nullopt);
    }
    // The result text, or "refused: " and the refusal.
    std::string run(rt::Task<std::string> task) {
        // Only a refusal becomes text. Any other exception passes through and fails the test, so a
        // crash inside a tool cannot be mistaken for a refusal.
        try {
            return rt::runToCompletionForTesting(loop.loop, std::move(task), vexo::testing::kGiveUp);
        } catch (const MCPToolError& error) {
            return "refused: " + error.description();
        }
    }
    std::string ask(const std::string& json, std::string session = "t") {
        return run(Tools::ask(store, mcpCall(json, std::move(session))));
    }
    // Uses the default git program under the tools' own time limit unless a test brings its own
    // command, as the hanging one does.
    std::string proof(const std::string& json,
                      GitCommand git = GitCommand(std::string(GitCommand::defaultProgram), Tools::laneLimit)) {
        return run(Tools::presentProof(store, mcpCall(json), std::move(git)));
    }
    // Needs at least one card in the store. Ask for it again after each call rather than keeping
    // the reference, since the list changes as cards are added.
    const Card& last() { return store->cards().peek().back(); }
};

TEST_F(ToolsTest, AskMakesAChoiceCardAndRefusesWhatTheDeckCannotShow) {
    // The recommended number counts from one, so 2 means Beta at index 1. It wins over the mark in
    // Alpha's label, which is still cut from the text.
    std::string result = ask(R"j({"question":" Name? ","options":[{"label":"Alpha (recommended)"},{"label":"Beta"}],
                                 "recommended":2,"allow_other":true})j");
    EXPECT_TRUE(result.starts_with("Asked (ask-")) << result;
    EXPECT_NE(result.find("the answer will arrive as a message starting \"Answer to your ask\"."), std::string::npos);
    EXPECT_EQ(last().title, "Name?");
    EXPECT_EQ(last().shape, Card::Shape::choice);
    EXPECT_EQ(last().body.options[0].label, "Alpha");
    EXPECT_FALSE(last().body.options[0].recommended);
    EXPECT_TRUE(last().body.options[1].recommended);
    EXPECT_TRUE(last().body.allowsOther);
    EXPECT_FALSE(last().blocking);
    // "ask-" takes four characters and the rest of the ID eight.
    EXPECT_EQ(last().id.size(), 12u);

    std::string two = R"([{"label":"a"},{"label":"b"}])";
    // Exactly 120 characters, the longest question accepted. The table adds one more to get the
    // refusal at 121, and the last check of the test sends the 120 as they are.
    std::string q120(120, 'q');
    struct Case {
        std::string json, refusal;
    };
    // Each entry breaks one rule in an otherwise acceptable call and pins the whole message, as
    // that text is what tells the agent how to correct its call. A question of only a line break
    // is trimmed to nothing and so counts as missing.
    for (const Case& c : {
             Case{R"({"question":"\n","options":)" + two + "}", "question is required"},
             Case{R"({"question":")" + q120 + "x\",\"options\":" + two + "}",
                  "question must be one line under 120 characters (it's 121); name the decision and move the "
                  "background to context or preview"},
             Case{R"({"question":"q?","context":")" + std::string(301, 'c') + "\",\"options\":" + two + "}",
                  "context is 301 characters; keep it to two short sentences under 300. Put material in preview, a "
                  "long write-up in a page (publish_artifact) passed as url, and side notes in the thread"},
             Case{R"({"question":"q?","options":[{"label":"a"}]})", "give two to four options (got 1)"},
             Case{R"({"question":"q?","options":[{"label":" "},{"label":"b"}]})", "each option needs a label"},
             Case{R"({"question":"q?","options":[{"label":"a","preview":"1\n2\n3\n4\n5\n6\n7\n8\n9"},{"label":"b"}]})",
                  "option 1's preview is 9 lines; an option's own preview is a snippet under 8. Material every option "
                  "is about goes in the ask's preview (shown once, full width), or a page passed as url"},
             Case{R"({"question":"q?","options":[{"label":"a","image":""},{"label":"b"}]})",
                  " isn't an absolute path"},
             Case{R"({"question":"q?","url":"ftp://x","options":)" + two + "}",
                  "url must be an http or https page, such as one publish_artifact returned; got \"ftp://x\""},
             Case{R"({"question":"q?","layout":"grid","options":)" + two + "}", "layout is list, cards or images"},
             Case{R"({"question":"q?","layout":"images","options":)" + two + "}",
                  "layout images needs an image on every option"},
         }) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ask(c.json), "refused: " + c.refusal);
    }
    EXPECT_EQ(ask(R"({"question":")" + q120 + "\",\"options\":" + two + "}").substr(0, 5), "Asked");
}

TEST_F(ToolsTest, ACallBeforeTheFirstSessionListWaitsForIt) {
    // After the restart the store has not yet been told of any sessions, although the fake host
    // still lists "t". The tool must wait in that state instead of refusing a thread it merely has
    // not heard of.
    restart();
    rt::Task<std::string> asking =
        Tools::ask(store, mcpCall(R"({"question":"q?","options":[{"label":"a"},{"label":"b"}]})"));
    // Shared between the test and the coroutine, so the place for the result outlives whichever of
    // the two ends first.
    auto result = std::make_shared<std::optional<std::string>>();
    // The task and the result go in as parameters, not captures. Parameters are moved into the
    // coroutine's frame, whereas captures would live in the lambda, a temporary that is gone once
    // this statement ends and before the coroutine resumes.
    rt::spawn(loop.loop, [](rt::Task<std::string> task, std::shared_ptr<std::optional<std::string>> out) -> rt::Task<void> {
        *out = co_await std::move(task);
    }(std::move(asking), result));
    // A whole second passes without a result or a refusal. The session list alone releases the
    // call, within a quarter of a second.
    loop.loop.advance(1s);
    EXPECT_FALSE(*result);
    store->sessionsChanged();
    loop.loop.advance(250ms);
    ASSERT_TRUE(*result);
    EXPECT_TRUE((*result)->starts_with("Asked ("));
}

TEST_F(ToolsTest, OnlyAgentSessionsTheHostRunsMayPostCards) {
    std::string refusal = "refused: This session isn't an agent session that VEXO runs, so it can't post cards.";
    // "stranger" is in no list, while "shell-1" is listed below but is not an agent session. Both
    // get the same refusal, and neither leaves a card.
    EXPECT_EQ(ask(R"({"question":"q?","options":[{"label":"a"},{"label":"b"}]})", "stranger"), refusal);
    sessions.setSessions({agentSession("t"), SessionInfo{SessionID("shell-1"), std::nullopt, "/w", {}, SessionActivity::idle()}});
    EXPECT_EQ(ask(R"({"question":"q?","options":[{"label":"a"},{"label":"b"}]})", "shell-1"), refusal);
    EXPECT_TRUE(store->cards().peek().empty());
}

TEST_F(ToolsTest, PathsMustBePicturesOrVideos) {
    std::string bmp = picture().string();
    // Given a shebang and made executable, so a card that accepted it as a shot would offer the
    // user a program to open.
    std::filesystem::path script = file("shot.sh", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    ::chmod(script.c_str(), 0755);
    std::filesystem::path video = file("run.mp4", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'});
    std::string states = R"({"title":"T","state":"done","body":{"type":"states","shots":[{"path":")";
    EXPECT_EQ(proof(states + script.string() + "\"}]}}"),
              "refused: " + script.string() + " isn't a picture or a video");
    // A relative path is refused before anyone looks for the file; an absolute one gets as far as
    // the check that it exists.
    EXPECT_EQ(proof(states + "shot.png\"}]}}"), "refused: shot.png isn't an absolute path");
    EXPECT_EQ(proof(states + "/nowhere.png\"}]}}"), "refused: /nowhere.png doesn't exist");
    EXPECT_TRUE(proof(states + bmp + "\"},{\"label\":\"run\",\"path\":\"" + video.string() + "\"}]}}")
                    .starts_with("Recorded as done (proof-"));
    // The first shot was sent without a label and takes its file's name instead.
    EXPECT_EQ(last().body.shots[0].label, "shot.bmp");
    // The same video that passed as a shot is refused here: an option's image has to be a picture.
    EXPECT_EQ(ask(R"({"question":"q?","options":[{"label":"a","image":")" + video.string() +
                  R"("},{"label":"b"}]})"),
              "refused: " + video.string() + " isn't a picture");

    // The opener gets only such files, checked again when opening.
    store->openFile(script.string());
    // Passes when nothing was called as well as when something other than "open" came last. The
    // log entry checked next shows that the request was turned down rather than lost.
    EXPECT_TRUE(host->fakeWorkspace->calls.empty() || host->fakeWorkspace->calls.back() != "open");
    EXPECT_EQ(host->logLines.back().event, "review.open.refused");
}

// A NUL would cut the path short for the file checks while the card kept it whole; every control
// character is refused wherever a path comes in, and nothing is stored.
TEST_F(ToolsTest, PathsWithControlCharactersAreRefused) {
    std::string bmp = picture().string();
    std::string states = R"({"title":"T","state":"done","body":{"type":"states","shots":[{"path":")";
    struct Case {
        std::string given, shown;  // as the JSON of the call writes it, and as the refusal shows it
    };
    for (const Case& c : {Case{R"(\u0000/../../etc/passwd)", R"(\u0000/../../etc/passwd)"}, Case{R"(\n)", R"(\u000a)"},
                          Case{R"(\u001b[2J)", R"(\u001b[2J)"}, Case{R"(\u007f)", R"(\u007f)"},
                          Case{R"(\u0085x)", R"(\u0085x)"}}) {
        SCOPED_TRACE(c.given);
        // The path before the added character is a valid picture, so the character is the one
        // reason left for refusing the call.
        std::string path = bmp + c.given;
        std::string refusal =
            "refused: \"" + bmp + c.shown + "\" holds a control character; give the path as it is, with none";
        // The same path goes in by three ways, as a shot, as a recording and as an option's image,
        // and all of them must give the same refusal. A new argument that takes a path belongs
        // here too.
        EXPECT_EQ(proof(states + path + "\"}]}}"), refusal);
        EXPECT_EQ(proof(R"({"title":"T","state":"done","body":{"type":"note","text":"t"},"recording":{"path":")" +
                        path + "\"}}"),
                  refusal);
        EXPECT_EQ(ask(R"({"question":"q?","options":[{"label":"a","image":")" + path + R"("},{"label":"b"}]})"),
                  refusal);
    }
    EXPECT_TRUE(store->cards().peek().empty());
}

// Outsized input is refused with what to do instead, and nothing is stored.
TEST_F(ToolsTest, TextsAndListsAreBounded) {
    // Builds a JSON array with commas between the elements and none after the last: an element x
    // and a count of 3 give [x,x,x].
    auto repeated = [](const std::string& element, std::size_t count) {
        std::string list;
        for (std::size_t i = 0; i < count; ++i) list += (i ? "," : "") + element;
        return "[" + list + "]";
    };
    std::string note = R"("state":"done","body":{"type":"note","text":"t"})";
    std::string two = R"([{"label":"a"},{"label":"b"}])";
    std::string longer = ". Put anything longer in a page (publish_artifact) passed as url";
    struct Case {
        std::string tool, json, refusal;
    };
    // Several entries are one past their limit, such as 201 characters against 200 or 21 shots
    // against 20, which pins the edge. Others are far past it, with 3,900,000 characters or
    // 100,000 checks, and must still be refused with the exact number. The 21 shots name a file
    // that doesn't exist, so getting the count refusal shows that the list's length is checked
    // before its paths.
    for (const Case& c : {
             Case{"proof", R"({"title":")" + std::string(201, 't') + "\"," + note + "}",
                  "title is 201 characters; keep it under 200" + longer},
             Case{"proof", R"({"title":")" + std::string(3'900'000, 't') + "\"," + note + "}",
                  "title is 3900000 characters; keep it under 200" + longer},
             Case{"proof", R"({"title":"T","state":"done","body":{"type":"note","text":")" + std::string(20001, 'x') + "\"}}",
                  "body.text is 20001 characters; keep it under 20000" + longer},
             Case{"proof", R"({"title":"T","summary":")" + std::string(1001, 's') + "\"," + note + "}",
                  "summary is 1001 characters; keep it under 1000" + longer},
             Case{"proof", R"({"title":"T","changes":")" + std::string(201, 'c') + "\"," + note + "}",
                  "changes is 201 characters; keep it under 200" + longer},
             Case{"proof", R"({"title":"T","state":"done","body":{"type":"states","shots":)" +
                               repeated(R"({"path":"/nowhere.png"})", 21) + "}}",
                  "give at most 20 shots (got 21)"},
             Case{"proof", R"({"title":"T","state":"done","body":{"type":"findings","findings":)" +
                               repeated(R"({"label":"a","text":"b"})", 21) + "}}",
                  "give at most 20 findings (got 21)"},
             Case{"proof", R"({"title":"T",)" + note + R"(,"checks":)" + repeated(R"({"name":"n","ok":true})", 100000) + "}",
                  "give at most 50 checks (got 100000)"},
             Case{"proof", R"({"title":"T",)" + note + R"(,"checks":[{"name":"n","ok":true,"detail":")" +
                               std::string(2001, 'd') + "\"}]}",
                  "a check's detail is 2001 characters; keep it under 2000" + longer},
             Case{"ask", R"({"question":"q?","preview":")" + std::string(20001, 'p') + "\",\"options\":" + two + "}",
                  "preview is 20001 characters; keep it under 20000" + longer},
             Case{"ask", R"({"question":"q?","options":[{"label":"a","description":")" + std::string(1001, 'd') +
                             R"("},{"label":"b"}]})",
                  "option 1's description is 1001 characters; keep it under 1000" + longer},
         }) {
        // The refusal labels the case instead of the JSON, which can be megabytes long and would
        // flood a failure's output.
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(c.tool == "ask" ? ask(c.json) : proof(c.json), "refused: " + c.refusal);
    }
    EXPECT_TRUE(store->cards().peek().empty());
}

// A thread has at most twenty open cards; its open proofs do not count against a new proof, which
// replaces them, and other threads are not held back.
TEST_F(ToolsTest, AThreadHasAtMostTwentyOpenCards) {
    sessions.setSessions({agentSession("t"), agentSession("u")});
    std::string askJSON = R"({"question":"q?","options":[{"label":"a"},{"label":"b"}]})";
    std::string proofJSON = R"({"title":"T","state":"done","body":{"type":"note","text":"t"}})";
    // Nineteen asks and one proof make twenty. The second proof replaces the first, so the thread
    // still holds twenty and the proof is accepted where a further ask is not.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(ask(askJSON).substr(0, 5), "Asked");
    ASSERT_EQ(proof(proofJSON).substr(0, 8), "Recorded");
    ASSERT_EQ(proof(proofJSON).substr(0, 8), "Recorded");
    std::string full = "refused: this thread has 20 open cards already, the most one thread may have; wait for the "
                       "user to answer them before you add more";
    EXPECT_EQ(ask(askJSON), full);
    EXPECT_EQ(ask(askJSON, "u").substr(0, 5), "Asked");
    // Dismissing one card of this thread brings it down to nineteen: one ask fits, and the next is
    // refused again. The card that "u" posted in between changes nothing for "t".
    store->dismiss(store->cards().peek().front().id);
    EXPECT_EQ(ask(askJSON).substr(0, 5), "Asked");
    EXPECT_EQ(ask(askJSON), full);
}

// The room a thread has follows its cards as they close, open again, move to another thread under
// their id, and pass the retention limit.
TEST_F(ToolsTest, AThreadsRoomFollowsItsCards) {
    sessions.setSessions({agentSession("t")});
    std::string askJSON = R"({"question":"q?","options":[{"label":"a"},{"label":"b"}]})";
    // Not a plain look: when there is room, the call posts a card and fills it. A true followed by
    // a false therefore shows that there was room for exactly one.
    auto asked = [&] { return ask(askJSON).starts_with("Asked ("); };
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(asked());
    // The IDs are copied now because later steps add and drop cards, after which positions in the
    // store's list would no longer mean the same cards.
    std::vector<std::string> ids;
    for (const Card& card : store->cards().peek()) ids.push_back(card.id);
    EXPECT_FALSE(asked());
    // Answering takes the thread from twenty to nineteen open cards, the next ask brings it back
    // to twenty, and the one after is refused.
    store->setStatus(ids[3], Card::Status::answered, "a");
    EXPECT_TRUE(asked()) << "an answered card leaves room";
    EXPECT_FALSE(asked());
    // Opening the card again makes twenty-one, one above what an ask could reach, and answering
    // another brings it to twenty. There is still no room, which fails if opening again is not
    // counted.
    store->setStatus(ids[3], Card::Status::open);
    store->setStatus(ids[5], Card::Status::answered, "a");
    EXPECT_FALSE(asked()) << "a card opened again takes its room back";
    // Adding a card under an ID the store already has replaces it. The old thread must give up the
    // place, leaving "t" with nineteen until the next ask.
    Card moved = *store->card(ids[7]);
    moved.thread = "u";
    store->add(moved);
    EXPECT_TRUE(asked()) << "a card replaced in another thread leaves room";
    // Enough closed cards of other threads to drop the oldest closed ones of this one.
    for (int i = 0; i < 250; ++i) {
        // The copies belong to another thread and are closed, so they take no room in "t". Their
        // answer times start at the present and rise by a second each, which leaves the card at
        // ids[5], answered before them, among the oldest closed ones and so the first to be
        // dropped.
        Card done = *store->card(ids[0]);
        done.id = "done-" + std::to_string(i);
        done.thread = "v";
        done.status = Card::Status::answered;
        done.answeredAt = loop.clock->wallNow() + std::chrono::seconds(i);
        store->add(done);
    }
    EXPECT_FALSE(store->card(ids[5])) << "dropped by the retention limit";
    // Dropping the answered card must not free a place, as it had given up its own when it was
    // answered. One dismissal therefore makes room for one ask, not two.
    store->dismiss(ids[9]);
    EXPECT_TRUE(asked());
    EXPECT_FALSE(asked());
}

TEST_F(ToolsTest, PresentProofRefusals) {
    std::string note = R"("body":{"type":"note","text":""})";
    struct Case {
        std::string json, refusal;
    };
    // The entries cover the title, the body's type and contents, the state with its question and
    // options, and the places to try the result. " mine " is trimmed before it is looked up and is
    // a proper name, so it gets as far as the check that it is installed, while "Forks" is already
    // refused as a name.
    for (const Case& c : {
             Case{R"({"state":"done",)" + note + "}", "title is required"},
             Case{R"({"title":"T","state":"done","body":{"type":"choice"}})",
                  "body.type must be states, beforeafter, recording, findings or note"},
             Case{R"({"title":"T","state":"done","body":{"type":"states","shots":[{"label":"x"}]}})",
                  "each shot needs a path"},
             Case{R"({"title":"T","state":"done","body":{"type":"note","url":"x"}})",
                  "body.url must be an http or https URL; got \"x\""},
             Case{R"({"title":"T","state":"done","body":{"type":"states"}})", "states needs a shot of each state"},
             Case{R"({"title":"T","state":"done","body":{"type":"findings","findings":[{"label":"a"}]}})",
                  "findings needs findings"},
             Case{R"({"title":"T","state":"done","body":{"type":"note"}})", "note needs text or a url"},
             Case{R"({"title":"T","ends_task":true,)" + note + "}",
                  "ends_task is gone: say state instead. done if the work is finished and nothing waits on the user "
                  "(you already shipped it); needs_decision, with question and options, if you need a go-ahead "
                  "before acting"},
             Case{R"({"title":"T","state":"later",)" + note + "}",
                  "state is required: done if the work is finished and nothing waits on the user (you already "
                  "merged, released or deployed it); needs_decision, with question and options, if you need a "
                  "go-ahead before you act"},
             Case{R"({"title":"T","state":"needs_decision","question":"Merge?","options":["a"],)" + note + "}",
                  "needs_decision needs question (the go-ahead, in one line: \"Merge #123?\") and 2 to 4 options "
                  "(\"Merge\", \"Hold\")"},
             Case{R"({"title":"T","state":"done","question":"Merge?",)" + note + "}",
                  "a done proof asks nothing: leave question and options out. If you need a go-ahead before acting, "
                  "use state needs_decision"},
             Case{R"({"title":"T","state":"done","try":{"instance":"Forks"},)" + note + "}",
                  "try.instance \"Forks\" isn't a dev instance name"},
             Case{R"({"title":"T","state":"done","try":{"instance":" mine "},)" + note + "}",
                  "try.instance \"mine\" isn't installed: run scripts/dev.sh --instance mine first, or leave "
                  "try.instance out"},
             Case{R"({"title":"T","state":"done","try":{"url":"npm run dev"},)" + note + "}",
                  "try.url must be an http or https URL, such as http://localhost:5173/; got \"npm run dev\". To say "
                  "how to run it, start the server and give its URL, or put the command in summary"},
         }) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(proof(c.json), "refused: " + c.refusal);
    }
    // Blank options count as none, so this done proof asks nothing and is recorded. The old
    // ends_task argument is refused when it is true, but the number 1 does not set that off.
    EXPECT_TRUE(proof(R"({"title":"T","state":"done","options":["  ",""],"ends_task":1,)" + note + "}")
                    .starts_with("Recorded as done"));
    // A proof that needs a decision becomes an ask that blocks, with title and summary joined as
    // its context, "T. S". Two of the five options are blank and dropped, which leaves three,
    // within the two to four allowed; the limit applies to what remains.
    std::string asked = proof(R"j({"title":"T","summary":"S","state":"needs_decision","question":"Merge?",
                                  "options":["Merge (recommended)"," ","Hold","","Later"],)j" + note + "}");
    EXPECT_TRUE(asked.starts_with("Asked (ask-")) << asked;
    EXPECT_EQ(last().kind, Card::Kind::ask);
    EXPECT_EQ(last().context, "T. S");
    EXPECT_TRUE(last().blocking);
    ASSERT_EQ(last().body.options.size(), 3u);
    EXPECT_EQ(last().body.options[0].label, "Merge");
    EXPECT_TRUE(last().body.options[0].recommended);
}

struct LaneTest : ToolsTest {
    // Built from the fixture's scratch folder, which as part of a base exists before this member
    // and outlives it.
    vexo::testing::GitSandbox git{scratch.path()};
};

TEST_F(LaneTest, IsMergedOnRepositoriesMadeByTheTest) {
    std::filesystem::path repo = git.repository("app");
    git.write(repo, "a.txt", "a");
    git.commit(repo, "first");
    // "landed" points at main's only commit, so main contains all of it and it counts as merged.
    // "open" gets a second commit that main lacks.
    git.git(repo, {"branch", "landed"});
    git.git(repo, {"checkout", "-q", "-b", "open"});
    git.write(repo, "b.txt", "b");
    git.commit(repo, "second");
    git.git(repo, {"checkout", "-q", "main"});
    GitCommand command;
    EXPECT_TRUE(isMerged(command, "landed", repo.string()));
    EXPECT_FALSE(isMerged(command, "open", repo.string()));
    // A branch that doesn't exist is not merged, and neither is main itself, though main trivially
    // contains its own commits. In both cases a proof can still ask for its go-ahead.
    EXPECT_FALSE(isMerged(command, "missing", repo.string()));
    EXPECT_FALSE(isMerged(command, "main", repo.string()));

    // The session's folder has to be the repository, because that is where the tool looks up the
    // lane named in the call.
    sessions.setSessions({agentSession("t", SessionActivity::working(), repo.string())});
    std::string decision = R"({"title":"T","lane":"landed","state":"needs_decision","question":"Merge?",
                               "options":["Merge","Hold"],"body":{"type":"note","text":"x"}})";
    EXPECT_EQ(proof(decision), "refused: landed is already merged into main, so there's nothing to approve. Present it "
                               "with state done, and no question or options");
    // The same lane passes with state done: being merged rules out asking for approval, not
    // reporting the work.
    EXPECT_TRUE(proof(R"({"title":"T","lane":"landed","state":"done","body":{"type":"note","text":"x"}})")
                    .starts_with("Recorded"));
}

TEST_F(LaneTest, AHangingGitCountsAsNotMergedAfterItsLimit) {
    std::filesystem::path shim = file("git", {});
    // exec puts sleep in the shell's own process, so ending that process at the limit ends the
    // sleep too and leaves no child behind to hold the output open.
    std::ofstream(shim) << "#!/bin/sh\nexec sleep 600\n";
    ::chmod(shim.c_str(), 0755);
    sessions.setSessions({agentSession("t", SessionActivity::working(), scratch.path().string())});
    // A limit that did not hold would keep the test waiting until its own time runs out.
    GitCommand hanging{shim.string(), std::chrono::milliseconds(10000)};
    std::string result = proof(R"({"title":"T","lane":"x","state":"needs_decision","question":"Merge?",
                                   "options":["Merge","Hold"],"body":{"type":"note","text":"x"}})",
                               hanging);
    EXPECT_TRUE(result.starts_with("Asked (")) << result;
}

// The lengths are exact and counted in graphemes, not bytes, so any edit to either description,
// even of one character, needs its number changed here as well.
TEST_F(ToolsTest, DescriptionsAndInstructionsHaveTheirLengths) {
    EXPECT_EQ(base::graphemeCount(Tools::proofDescription()), 1122u);
    EXPECT_EQ(base::graphemeCount(Tools::askDescription()), 1461u);
}

}  // namespace
}  // namespace vexo::critique
