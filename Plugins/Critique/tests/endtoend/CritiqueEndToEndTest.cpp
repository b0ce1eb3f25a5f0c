// The review plug-in with a real agent: the terminal core server and the engine run as processes,
// the host with its private core links to that engine, the plug-in lives in process on a scope of
// that host, and the fake agent runs in a host project. Its ask comes back as a card whose answer
// is typed into the thread; its permission prompts become cards whose answers press keys on its
// terminal; and an answer to a thread whose session stopped starts it again.

#include "LinkedEngineFixture.h"

#include "Critique.h"
#include "Store/CardStore.h"

#include "Kit/PluginScope.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "TestSupport/GiveUp.h"

#include <algorithm>
#include <thread>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;
using host::testing::LinkedEngine;

class CritiqueEndToEnd : public LinkedEngine {
protected:
    // The plug-in on a scope of the host, as the host would activate it.
    CardStore& activate(host::Host& host) {
        scope = PluginScope::make("review", host.shared_from_this(), std::nullopt);
        plugin = std::make_shared<Critique>();
        plugin->activate(scope);
        return *plugin->store();
    }

    void TearDown() override {
        if (scope) scope->dispose();
        LinkedEngine::TearDown();
    }

    // How many seconds of the loop's clock pass until `done` holds (at most 5): the clock moves a
    // second at a time, and only once the loop has had a quarter of a minute of real time to finish
    // what is due (screens are read from the terminal core, another process), so a loaded machine
    // does not make the clock run ahead of the work.
    template <class P>
    int secondsUntil(P done) {
        for (int seconds = 0; seconds <= 5; ++seconds) {
            auto deadline = std::chrono::steady_clock::now() + 15s;
            while (std::chrono::steady_clock::now() < deadline) {
                loop.runUntilIdle();
                if (done()) return seconds;
                std::this_thread::sleep_for(20ms);
            }
            loop.advance(1s);
        }
        return 6;
    }

    // The fake agent's records of its starts.
    std::vector<base::Json> invocations() const {
        std::vector<base::Json> records;
        for (const std::string& line : vexo::testing::fileLines(claudeHome() / "fake-claude" / "invocations.jsonl"))
            records.push_back(base::parseJson(line));
        return records;
    }

    // What the host logged, to tell why something did not happen.
    std::string hostLog() const {
        try {
            return base::readTextFile(folders().log);
        } catch (const std::exception&) {
            return "(no host log)";
        }
    }

    std::vector<Card> waiting(const CardStore& store) const { return store.waiting(project().string()); }
    static std::optional<Card> openScreenCard(const CardStore& store, const SessionID& id) {
        std::vector<Card> cards = store.openCards(id.rawValue, Card::Source::screen);
        if (cards.empty()) return std::nullopt;
        return cards.front();
    }
    static bool in(host::Host& host, const SessionID& id, SessionActivity::State state) {
        std::optional<SessionInfo> session = host.sessions()->session(id);
        return session && session->activity.state() == state;
    }
    static bool blocked(host::Host& host, const SessionID& id) { return in(host, id, SessionActivity::State::blocked); }
    static bool idle(host::Host& host, const SessionID& id) { return in(host, id, SessionActivity::State::idle); }

    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<Critique> plugin;
};

TEST_F(CritiqueEndToEnd, AnAgentsAsksAndPromptsBecomeCardsWhoseAnswersReachIt) {
    ASSERT_TRUE(startEngine());
    host::Host& host = startLinkedHost();
    ASSERT_TRUE(until([&] { return linked && !host.projectList()->listing(); })) << hostLog();
    CardStore& store = activate(host);

    // The ask: the agent hears that it was asked, and the card waits on the project page.
    const std::string ask =
        R"(mcp: ask {"question":"Which colour?","options":[{"label":"Teal"},{"label":"Amber"}]})";
    SessionID id =
        await(host.sessions()->start(AgentStart{.agent = "claude", .folder = project().string(), .prompt = ask}));
    ASSERT_TRUE(until([&] { return transcript(id).find("Asked (ask-") != std::string::npos; })) << transcript(id);
    ASSERT_EQ(waiting(store).size(), 1u);
    Card asked = waiting(store).front();
    EXPECT_EQ(asked.kind, Card::Kind::ask);
    EXPECT_EQ(asked.title, "Which colour?");
    EXPECT_EQ(asked.thread, id.rawValue);
    EXPECT_EQ(asked.project, project().string());
    std::vector<base::Json> started = invocations();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].stringAt("appendSystemPrompt"), Critique::instructions());

    // The second option is typed into the thread.
    ASSERT_TRUE(until([&] { return idle(host, id); }));
    store.pick(asked, asked.body.options[1]);
    const std::string answer = R"(Echo: Answer to your ask \"Which colour?\": Amber)";
    ASSERT_TRUE(until([&] { return transcript(id).find(answer) != std::string::npos; })) << transcript(id);
    EXPECT_EQ(store.card(asked.id)->status, Card::Status::answered);
    EXPECT_EQ(store.card(asked.id)->answer, "Amber");
    // The send ends once the host has seen the message go in, which the agent may answer first.
    EXPECT_TRUE(until([&] { return store.undelivered().empty(); }));
    EXPECT_TRUE(waiting(store).empty());

    // A permission prompt: its card comes within two seconds of the session blocking, and its
    // first option presses "1", so the command runs.
    ASSERT_TRUE(until([&] { return idle(host, id); }));
    await(host.sessions()->send(id, "run: echo hi"));
    ASSERT_TRUE(until([&] { return blocked(host, id); })) << transcript(id);
    EXPECT_LE(secondsUntil([&] { return openScreenCard(store, id).has_value(); }), 2);
    ASSERT_TRUE(openScreenCard(store, id));
    Card permission = *openScreenCard(store, id);
    EXPECT_EQ(permission.shape, Card::Shape::permission);
    // The fake agent draws the command as a plain line under the title.
    EXPECT_EQ(permission.body.detail, (std::vector<std::string>{"echo hi", "Run the command"}));
    ASSERT_EQ(permission.body.options.size(), 3u);
    EXPECT_EQ(permission.body.options[0].label, "Yes");
    store.pick(permission, permission.body.options[0]);
    ASSERT_TRUE(until([&] { return transcript(id).find("Ran: echo hi") != std::string::npos; })) << transcript(id);
    EXPECT_NE(transcript(id).find(R"("tool_result","content":"hi")"), std::string::npos) << transcript(id);
    // The press ends after the keys reach the terminal, which the agent may answer first.
    EXPECT_TRUE(until([&] { return store.card(permission.id)->status == Card::Status::answered; }));
    EXPECT_EQ(store.card(permission.id)->answer, "Yes");

    // The next prompt refused with a reply: the agent is told what to do instead.
    ASSERT_TRUE(until([&] { return idle(host, id); }));
    await(host.sessions()->send(id, "run: rm -r build"));
    ASSERT_TRUE(until([&] {
        std::optional<Card> card = openScreenCard(store, id);
        return card && !card->body.detail.empty() && card->body.detail[0] == "rm -r build";
    })) << transcript(id);
    Card refused = *openScreenCard(store, id);
    store.reply(refused, "use printf");
    ASSERT_TRUE(until([&] { return transcript(id).find("Understood: use printf") != std::string::npos; }))
        << transcript(id);
    EXPECT_TRUE(until([&] { return store.card(refused.id)->status == Card::Status::answered; }));
    EXPECT_EQ(store.card(refused.id)->answer, "No: use printf");

    // Another ask, answered once its session has stopped: the answer starts the thread again.
    ASSERT_TRUE(until([&] { return idle(host, id); }));
    await(host.sessions()->send(
        id, R"(mcp: ask {"question":"Ship it?","options":[{"label":"Ship"},{"label":"Hold"}]})"));
    ASSERT_TRUE(until([&] { return waiting(store).size() == 1; })) << transcript(id);
    Card second = waiting(store).front();
    ASSERT_TRUE(until([&] { return idle(host, id); }));
    host.sessions()->stop(id);
    ASSERT_TRUE(until([&] { return !host.sessions()->session(id); }));
    store.pick(second, second.body.options[0]);
    ASSERT_TRUE(until([&] {
        return transcript(id).find(R"(Echo: Answer to your ask \"Ship it?\": Ship)") != std::string::npos;
    })) << transcript(id);
    EXPECT_TRUE(until([&] { return host.sessions()->session(id).has_value(); }));
    started = invocations();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].find("resumed")->asBool(), true);
    EXPECT_EQ(store.card(second.id)->status, Card::Status::answered);
}

// What an agent hands in through the engine, hostile or outsized, is refused with a text the agent
// reads in its thread, and no card is stored. The arguments go in a file the fake agent reads, as
// they are too large to type.
TEST_F(CritiqueEndToEnd, BadCallsAreRefusedThroughTheEngineAndStoreNothing) {
    ASSERT_TRUE(startEngine());
    host::Host& host = startLinkedHost();
    ASSERT_TRUE(until([&] { return linked && !host.projectList()->listing(); })) << hostLog();
    CardStore& store = activate(host);

    const std::string huge(3'900'000, 'x');
    auto checks = [](int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + R"({"name":"n","ok":true})";
        return list;
    };
    const std::string options = R"("options":[{"label":"a"},{"label":"b"}])";
    const std::string note = R"("state":"done","body":{"type":"note","text":"t"})";
    struct Case {
        std::string tool, arguments, refusal;
    };
    const std::vector<Case> cases{
        {"ask", R"({"question":"q?","options":[{"label":"a","image":")" + project().string() +
                    R"(/ok.png\u0000/../../etc/passwd"},{"label":"b"}]})",
         "holds a control character; give the path as it is, with none"},
        {"present_proof", R"({"title":")" + huge + "\"," + note + "}", "title is longer than 200 characters."},
        {"present_proof", R"({"title":"T",)" + note + R"(,"checks":[)" + checks(1000) + "]}",
         "checks holds more than 100 items."},
        {"present_proof", R"({"title":"T",)" + note + R"(,"checks":[)" + checks(60) + "]}",
         "give at most 50 checks (got 60)"},
        {"ask", R"({"question":"q?","preview":")" + huge + "\"," + options + "}",
         "preview is longer than 65536 characters."},
        {"ask", R"({"question":"q?","options":[{"label":"a","description":")" + huge + R"("},{"label":"b"}]})",
         "options[0].description is longer than 65536 characters."},
    };
    std::optional<SessionID> id;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].refusal);
        std::filesystem::path arguments = temporary.path() / ("arguments-" + std::to_string(i) + ".json");
        base::writeFileAtomically(arguments, cases[i].arguments);
        std::string prompt = "mcp: " + cases[i].tool + " @" + arguments.string();
        if (!id) {
            id = await(host.sessions()->start(AgentStart{.agent = "claude", .folder = project().string(), .prompt = prompt}));
        } else {
            ASSERT_TRUE(until([&] { return idle(host, *id); }));
            await(host.sessions()->send(*id, prompt));
        }
        ASSERT_TRUE(until([&] { return transcript(*id).find(cases[i].refusal) != std::string::npos; }))
            << transcript(*id).substr(0, 2000);
    }
    EXPECT_TRUE(store.cards().peek().empty());
}

}  // namespace
}  // namespace vexo::critique
