// The automations plug-in loaded from its library into the real host, whose agent sessions run the
// fake agent in a private terminal core: weekly triggers fire on the manual clock, an agent step is
// asked whether to trust its fresh folder and answers, its reply becomes a notice, an agent that is
// unsure ends on "unsure", one that asks permission waits for a person, and each run's record
// lands in the automation's run file.

#include "CoreFixture.h"

#include "ModelBuilders.h"

#include "Model/RecordCoding.h"

#include "Kit/Notify.h"

#include "Base/FileIO.h"
#include "Base/JsonWriter.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/GiveUp.h"

#include <algorithm>
#include <thread>

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using host::testing::CoreFixture;

class ClockworkEndToEnd : public CoreFixture {
protected:
    testing::Place place{"UTC"};
    Date now = clock->wallNow();

    ClockworkEndToEnd() { Inbox::shared()->clear(); }
    ~ClockworkEndToEnd() override { Inbox::shared()->clear(); }

    template <class P>
    bool until(P done) {
        auto deadline = std::chrono::steady_clock::now() + vexo::testing::kGiveUp;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
            loop.advance(100ms);
            loop.runUntilIdle();
        }
        return true;
    }
    static std::optional<Inbox::Item> notice(const std::string& id) {
        for (const Inbox::Item& item : Inbox::shared()->items())
            if (item.id == id) return item;
        return std::nullopt;
    }
    std::filesystem::path data() const { return folders().pluginData("automations"); }
    std::string runFile(const Automation& automation) const {
        std::filesystem::path file = data() / "runs" / (automation.id.toString() + ".json");
        return std::filesystem::exists(file) ? base::readTextFile(file) : std::string();
    }

    // Every Week at 00:01 on every day, then an Agent step with the prompt in the folder.
    Automation agentAutomation(std::string name, std::string prompt, const std::filesystem::path& folder,
                               std::vector<Node> after, std::vector<Edge> wires) {
        Node weekly = testing::weekly(1, {1, 2, 3, 4, 5, 6, 7});
        Node where = testing::step(NodeKind::folder, {{"path", NodeValue::text(folder.string())}});
        Node agent = testing::step(NodeKind::agent, {{"prompt", NodeValue::text(std::move(prompt))}});
        agentID = agent.id;
        std::vector<Node> nodes{weekly, where, agent};
        nodes.insert(nodes.end(), after.begin(), after.end());
        std::vector<Edge> edges{{{weekly.id, "fire"}, {agent.id, "start"}}, {{where.id, "place"}, {agent.id, "place"}}};
        for (Edge& wire : wires) {
            if (wire.from.node == UUID()) wire.from.node = agent.id;
            edges.push_back(wire);
        }
        return Automation::make(std::move(name), std::move(nodes), std::move(edges), now);
    }
    UUID agentID;
};

TEST_F(ClockworkEndToEnd, ScheduledAgentStepsTrustTheirFolderReplyStopUnsureAndWait) {
    std::filesystem::path fresh = temporary.path() / "fresh";
    std::filesystem::create_directories(fresh);
    // Claude Code's home lists the trusted folders: the project, not the fresh folder.
    base::writeFileAtomically(claudeHome() / "fake-trust", project().string() + "\n");

    Node bell = testing::step(NodeKind::notify);
    Automation hello = agentAutomation("Hello", "hello", fresh, {bell},
                                       {{{UUID(), "done"}, {bell.id, "start"}}, {{UUID(), "reply"}, {bell.id, "message"}}});
    UUID helloAgent = agentID;
    Node unsureJoin = testing::step(NodeKind::all);
    Automation unsure = agentAutomation("Unsure", "unsure: needs a person", project(), {unsureJoin},
                                        {{{UUID(), "unsure"}, {unsureJoin.id, "a"}}});
    Automation waits = agentAutomation("Waits", "run: echo hi", project(), {}, {});
    std::filesystem::create_directories(data());
    base::writeFileAtomically(data() / "automations.json", *base::writeJson(encode(std::vector<Automation>{hello, unsure, waits})));

    addPlugins({"libClockwork.so"});
    host::Host& host = startCoreHost();
    host.loadPlugins();
    loop.runUntilIdle();
    loop.advance(61s);

    ASSERT_TRUE(until([&] { return notice("automations.run." + bell.id.toString()).has_value(); }));
    std::optional<Inbox::Item> reply = notice("automations.run." + bell.id.toString());
    EXPECT_EQ(reply->title, "Hello");
    EXPECT_EQ(reply->body, "Echo: hello");
    EXPECT_EQ(log("trust").size(), 1u);

    ASSERT_TRUE(until([&] { return !runFile(hello).empty() && !runFile(unsure).empty(); }));
    std::string helloRun = runFile(hello);
    EXPECT_NE(helloRun.find("\"agent\":\"claude\""), std::string::npos) << helloRun;
    std::string folder = fresh.string();  // written with every "/" escaped
    for (std::size_t at = folder.find('/'); at != std::string::npos; at = folder.find('/', at + 2)) folder.insert(at, "\\");
    EXPECT_NE(helloRun.find("\"folder\":\"" + folder + "\""), std::string::npos) << helloRun;
    EXPECT_NE(helloRun.find("\"note\":\"Echo: hello\""), std::string::npos) << helloRun;
    EXPECT_NE(helloRun.find(helloAgent.toString()), std::string::npos);
    std::string unsureRun = runFile(unsure);
    EXPECT_NE(unsureRun.find("\"note\":\"Unsure: needs a person\""), std::string::npos) << unsureRun;

    ASSERT_TRUE(until([&] { return notice("automations.waiting-" + waits.id.toString()).has_value(); }));
    EXPECT_TRUE(runFile(waits).empty());
}

}  // namespace
}  // namespace vexo::clockwork
