// The host's link to the engine: hello and ready, relayed calls and their replies (every one,
// whatever fails on its way), tool changes, and reconnecting after the engine went away.

#include "FakeEngine.h"
#include "HostFixture.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Kit/MCP.h"

#include <unistd.h>

#include <map>
#include <set>
#include <stdexcept>

namespace vexo::host {
namespace {

using testing::FakeEngine;
using testing::HostFixture;

using testing::field;

// Runs a real host and a fake engine on one loop, joined by a socket in the temporary folder, and
// checks the JSON lines that pass between them. The order at the start matters: the host sends its
// hello, the engine answers with its own, and only then does the host send ready. linked() goes
// through these steps and leaves two lines received, so later tests count from there. reply()
// sends one relayed call and unpacks its answer. The test of internal failures needs no link and
// calls answerMCP and failedAnswer directly.
std::set<std::string> toolNames(const base::Json& tools) {
    std::set<std::string> names;
    for (const base::Json& tool : *tools.asArray()) names.insert(field(tool, "name"));
    return names;
}

// The body travels as a text inside the message, so the outer line stays valid JSON even when the
// body holds something the host must reject.
std::string mcp(std::int64_t id, const std::string& body, bool queued = false) {
    base::Json message = base::Json::object(
        {{"op", "mcp"}, {"id", id}, {"session", "s1"}, {"body", body}, {"queued", queued}});
    return *base::writeJson(message);
}

// The arguments are put in as raw JSON, which lets a test send an array or a number that is too
// large. The call's own id is "c" throughout, so answers must be told apart by the id of the
// relaying message.
std::string toolCallBody(const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}";
}

class EngineLinkTest : public HostFixture {
protected:
    HostOptions options() {
        HostOptions options;
        // The engine's home has to be the folder that socket() points into, or the host and the
        // fake engine wouldn't meet.
        options.engine = EngineHome{temporary.path() / "home", "dev"};
        return options;
    }
    std::filesystem::path socket() { return temporary.path() / "home" / "engine.sock"; }

    // Connects a host with the keeper plug-in and answers its hello.
    FakeEngine::Connection& linked(FakeEngine& engine) {
        addPlugins({"libKeeperTestPlugin.so"});
        Host& host = startHost(options());
        host.loadPlugins();
        loop.runUntilIdle();
        FakeEngine::Connection& connection = engine.connection(0);
        // The host speaks first; waiting for its hello keeps the exchange in order.
        engine.lines(connection, 1);
        engine.send(connection, R"({"op":"hello","protocol":2,"pid":77,"core":"vexo-abc","mcpPort":4567})");
        // Waits for ready, so a test starts with exactly two lines received.
        engine.lines(connection, 2);
        return connection;
    }

    // The reply to one relayed call: its JSON-RPC answer.
    base::Json reply(FakeEngine& engine, FakeEngine::Connection& connection, std::int64_t id, const std::string& body) {
        // Counted before sending, so the answer is the line at this index.
        const std::size_t before = connection.lines.size();
        engine.send(connection, mcp(id, body));
        const std::vector<base::Json>& lines = engine.lines(connection, before + 1);
        EXPECT_EQ(lines.size(), before + 1);
        // The check above records a failure but goes on, so this return keeps a missing reply from
        // being read past the end.
        if (lines.size() <= before) return {};
        const base::Json& line = lines[before];
        EXPECT_EQ(field(line, "op"), "mcp-reply");
        EXPECT_EQ(line.find("id")->asInt64(), id);
        // The status tells how the relaying went: failed tools and JSON-RPC errors come with 200
        // as well.
        EXPECT_EQ(field(line, "status"), "200 OK");
        return base::parseJson(field(line, "body"));
    }
};

// Gives an empty text when the answer is a JSON-RPC error, which has no result.
std::string resultText(const base::Json& answer) {
    const base::Json* result = answer.find("result");
    return result ? field((*result->find("content")->asArray())[0], "text") : std::string();
}

// Needs an answer with a result; a JSON-RPC error has to be ruled out first.
bool isError(const base::Json& answer) { return *answer.find("result")->find("isError")->asBool(); }

TEST_F(EngineLinkTest, HelloCarriesTheToolsAndReadyFollowsTheEnginesHello) {
    FakeEngine engine(loop, socket());
    addPlugins({"libKeeperTestPlugin.so"});
    Host& host = startHost(options());
    host.loadPlugins();
    // Lets the host connect and send before the test looks at the connection.
    loop.runUntilIdle();
    FakeEngine::Connection& connection = engine.connection(0);
    // A copy, so it stays valid while more lines arrive.
    const base::Json hello = engine.lines(connection, 1)[0];
    EXPECT_EQ(field(hello, "op"), "hello");
    EXPECT_EQ(hello.find("protocol")->asInt64(), 2);
    EXPECT_EQ(hello.find("pid")->asInt64(), ::getpid());
    EXPECT_EQ(field(*hello.find("initialize")->find("serverInfo"), "name"), "vexo");
    std::set<std::string> names = toolNames(*hello.find("tools"));
    for (const char* name : {"spawn_session", "list_panes", "remember", "recall"}) EXPECT_TRUE(names.contains(name)) << name;
    // A second turn of the loop gives a ready sent too early the chance to show up.
    loop.runUntilIdle();
    EXPECT_EQ(connection.lines.size(), 1u) << "ready waits for the engine's hello";

    engine.send(connection, R"({"op":"hello","protocol":2,"pid":77,"core":"vexo-abc","mcpPort":4567})");
    EXPECT_EQ(field(engine.lines(connection, 2)[1], "op"), "ready");
    ASSERT_TRUE(host.engineLink()->engine());
    // The port from the engine's hello is found both in the link and in the context for agent
    // starts, and the core's name goes to the terminal core.
    EXPECT_EQ(host.engineLink()->engine()->mcpPort, 4567);
    EXPECT_EQ(host.terminalCore()->session(), "vexo-abc");
    EXPECT_EQ(host.launchContext().enginePort, 4567);
}

TEST_F(EngineLinkTest, RelayedCallsAreAnsweredUnderTheirIds) {
    FakeEngine engine(loop, socket());
    FakeEngine::Connection& connection = linked(engine);

    // Two ids are in play: 7 belongs to the relaying message and "c" to the agent's own request.
    // Both must come back.
    base::Json remembered = reply(engine, connection, 7, toolCallBody("remember", R"({"key":"colour","value":"teal"})"));
    EXPECT_EQ(field(remembered, "id"), "c");
    EXPECT_EQ(resultText(remembered), "remembered colour");
    EXPECT_FALSE(isError(remembered));
    EXPECT_EQ(resultText(reply(engine, connection, 8, toolCallBody("recall", R"({"key":"colour"})"))), "teal");

    // A tool that fails still gives a result, marked as an error and carrying the reason as text.
    base::Json missing = reply(engine, connection, 9, toolCallBody("recall", R"({"key":"size"})"));
    EXPECT_TRUE(isError(missing));
    EXPECT_EQ(resultText(missing), "nothing is kept under size");
    // A tool that doesn't exist is reported the same way, not as a JSON-RPC error.
    EXPECT_TRUE(isError(reply(engine, connection, 10, toolCallBody("no_such_tool", "{}"))));

    // The tool's text is itself JSON, so it is parsed once more.
    base::Json panes = base::parseJson(resultText(reply(engine, connection, 11, toolCallBody("list_panes", "{}"))));
    ASSERT_TRUE(panes.find("stages") && panes.find("stages")->asArray());
    EXPECT_EQ(panes.find("stages")->asArray()->size(), 1u);

    base::Json initialize = reply(engine, connection, 12,
                                  R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
    EXPECT_EQ(field(*initialize.find("result"), "protocolVersion"), "2025-03-26");
    base::Json unknown = reply(engine, connection, 13, R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})");
    // The JSON-RPC code for a method that isn't known.
    EXPECT_EQ(unknown.find("error")->find("code")->asInt64(), -32601);

    // A call queued while the host was away runs, but its agent already had an answer.
    const std::size_t before = connection.lines.size();
    engine.send(connection, mcp(14, toolCallBody("remember", R"({"key":"colour","value":"plum"})"), true));
    // This reads the value the queued call wrote, which proves that it ran. A reply to 14 would
    // have come in at the index where 15 is expected.
    EXPECT_EQ(resultText(reply(engine, connection, 15, toolCallBody("recall", R"({"key":"colour"})"))), "plum");
    // Two calls were sent and one line came back.
    EXPECT_EQ(connection.lines.size(), before + 1);
}

// Calls that fail on the way, sent in one read with a ping: each is answered under its own id, and
// the link stays.
TEST_F(EngineLinkTest, EveryRelayedCallIsAnsweredWhateverFailsOnTheWay) {
    FakeEngine engine(loop, socket());
    FakeEngine::Connection& connection = linked(engine);
    Host& host = currentHost();
    // Makes a tool that differs from the others in its name and in how it fails.
    auto failing = [](std::string name, auto run) {
        return Contribution::MCPTool{"test." + name, name, "A tool.", JSONValue::object({{"type", "object"}}), run};
    };
    Off throwing = host.registerContribution(
        failing("throws", [](std::shared_ptr<MCPCall>) -> rt::Task<std::string> {
            // The co_return below makes this a coroutine, so the exception is thrown inside the
            // task.
            throw std::runtime_error("the plug-in broke");
            co_return "";
        }),
        "test");
    // Fails before it makes its task: the runner's own wrapper is not there to catch it.
    Off throwingEarly = host.registerContribution(
        failing("throws_early", [](std::shared_ptr<MCPCall>) -> rt::Task<std::string> {
            throw std::logic_error("no task at all");
        }),
        "test");
    // Sends the announcement of the two new tools now, so that it isn't counted among the answers
    // below.
    loop.runUntilIdle();
    struct Case {
        std::int64_t id;
        std::string body;
        std::string text;  // of the tool error; empty: a JSON-RPC error
        // Zero marks a case that expects a tool error with `text`; another value is the expected
        // JSON-RPC code.
        std::int64_t code = 0;
    };
    // 1e400 is valid JSON but beyond the range of a double, which ends near 1.8e308. It is tried
    // deep in a value, as the value itself, as the arguments and as the request's id.
    const std::vector<Case> cases{
        {21, toolCallBody("remember", R"({"key":"k","value":{"deep":[1,1e400]}})"),
         "value holds a number too large for VEXO to read."},
        {22, toolCallBody("remember", R"({"key":"k","value":-1e400})"), "value holds a number too large for VEXO to read."},
        {23, toolCallBody("remember", R"({"key":"k","value":7})"), "value must be a text."},
        {24, toolCallBody("remember", "[1e400]"), "The arguments of remember must be an object."},
        {25, toolCallBody("throws", "{}"), "the plug-in broke"},
        {26, toolCallBody("throws_early", "{}"), "no task at all"},
        {27, R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})", "", -32600},
        {28, R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", "", -32600},
    };
    std::string batch;
    // Separated by line ends and sent at once, so one bad call could spoil those behind it. The
    // ping comes last to show that it doesn't.
    for (const Case& c : cases) batch += mcp(c.id, c.body) + "\n";
    batch += mcp(29, R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
    const std::size_t before = connection.lines.size();
    engine.send(connection, batch);
    const std::vector<base::Json>& lines = engine.lines(connection, before + cases.size() + 1);
    ASSERT_EQ(lines.size(), before + cases.size() + 1);
    // Sorted by id because the checks don't depend on the order in which the answers arrive.
    std::map<std::int64_t, base::Json> answers;
    for (std::size_t at = before; at < lines.size(); ++at) {
        EXPECT_EQ(field(lines[at], "status"), "200 OK");
        answers[*lines[at].find("id")->asInt64()] = base::parseJson(field(lines[at], "body"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const base::Json& answer = answers[c.id];
        if (c.code != 0) {
            // The request's id couldn't be used, so the answer has null there, and the relaying id
            // alone tells which call it belongs to.
            EXPECT_TRUE(answer.find("id")->isNull());
            EXPECT_EQ(answer.find("error")->find("code")->asInt64(), c.code);
            continue;
        }
        EXPECT_EQ(field(answer, "id"), "c");
        // Stops here when there is no result, because isError reads it without a check.
        ASSERT_TRUE(answer.find("result")) << *base::writeJson(answer);
        EXPECT_TRUE(isError(answer));
        EXPECT_EQ(resultText(answer), c.text);
    }
    EXPECT_TRUE(answers[29].find("result"));
    EXPECT_EQ(field(answers[29], "id"), "p");
    EXPECT_TRUE(host.engineLink()->engine()) << "the link stays";
}

// A failure inside VEXO on a call's way (not the tool's own error) is the internal error under the
// call's id; what failed is kept for the log, cut short, so the arguments never go there in full.
TEST(MCPAnswers, AFailureInsideVEXOIsTheInternalErrorOfThatCall) {
    rt::MainLoop loop;
    ContributionRegistry registry;
    // Longer than the limit checked below, so a failure text that repeated it whole would be
    // noticed.
    const std::string secret(300, 's');
    // The first caller throws before there is a task, the second inside its coroutine. Both must
    // end in the same answer.
    const std::vector<ToolCaller> callers{
        [&](std::string, SessionID, std::map<std::string, JSONValue>) -> rt::Task<ToolOutcome> {
            throw std::runtime_error("no task: " + secret);
        },
        [&](std::string, SessionID, std::map<std::string, JSONValue>) -> rt::Task<ToolOutcome> {
            throw std::runtime_error("in the task: " + secret);
            co_return ToolOutcome{};
        },
    };
    for (const ToolCaller& caller : callers) {
        MCPAnswer answer =
            rt::runToCompletionForTesting(loop, answerMCP(toolCallBody("any", "{}"), SessionID("s1"), registry, caller));
        EXPECT_EQ(answer.status, "200 OK");
        base::Json body = base::parseJson(*answer.body);
        EXPECT_EQ(field(body, "id"), "c");
        EXPECT_EQ(body.find("error")->find("code")->asInt64(), -32603);
        // The agent is told which tool failed but not the exception's text, which goes into
        // `failure` for the log.
        EXPECT_EQ(field(*body.find("error"), "message"), "VEXO failed to answer the tool any.");
        ASSERT_TRUE(answer.failure);
        EXPECT_TRUE(answer.failure->starts_with("the tool any: ")) << *answer.failure;
        // The 300 characters alone would exceed this, so the text has been cut.
        EXPECT_LT(answer.failure->size(), 260u);
    }
    // Builds the answer from the request's text alone and still finds its id, 9.
    MCPAnswer lost = failedAnswer(R"({"jsonrpc":"2.0","id":9,"method":"tools/call"})", secret);
    EXPECT_EQ(base::parseJson(*lost.body).find("id")->asInt64(), 9);
    EXPECT_EQ(base::parseJson(*lost.body).find("error")->find("code")->asInt64(), -32603);
    // With a body that can't be parsed there is no id to find, so it is null.
    EXPECT_TRUE(base::parseJson(*failedAnswer("not json", "x").body).find("id")->isNull());
}

TEST_F(EngineLinkTest, ToolChangesAreAnnouncedOncePerTurn) {
    FakeEngine engine(loop, socket());
    FakeEngine::Connection& connection = linked(engine);
    auto tool = [](std::string name) {
        return Contribution::MCPTool{"test." + name, name, "A tool.", JSONValue::object({{"type", "object"}}),
                                     [](std::shared_ptr<MCPCall>) -> rt::Task<std::string> { co_return "ok"; }};
    };
    Host& linkedHost = currentHost();
    // Both tools are registered before the loop runs again, so they share one announcement: hello,
    // ready and a single line with the tools.
    Off first = linkedHost.registerContribution(tool("first"), "test");
    Off second = linkedHost.registerContribution(tool("second"), "test");
    loop.runUntilIdle();
    const std::vector<base::Json>& lines = engine.lines(connection, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(field(lines[2], "op"), "tools");
    std::set<std::string> names = toolNames(*lines[2].find("tools"));
    // The announcement is the whole list, not the difference: recall was there before and is named
    // again.
    EXPECT_TRUE(names.contains("first") && names.contains("second") && names.contains("recall"));

    // Taking a tool away is announced as well, with a list that lacks it.
    first();
    loop.runUntilIdle();
    engine.lines(connection, 4);
    ASSERT_EQ(connection.lines.size(), 4u);
    EXPECT_FALSE(toolNames(*connection.lines[3].find("tools")).contains("first"));
}

TEST_F(EngineLinkTest, ReconnectsAfterAPauseWhenTheEngineGoes) {
    FakeEngine engine(loop, socket());
    FakeEngine::Connection& connection = linked(engine);
    Host& host = currentHost();
    engine.closeConnection(connection);
    // The host learns of the closed connection through the loop, so the pause can't be measured
    // before this point.
    loop.runUntil([&] { return !host.engineLink()->engine(); });
    EXPECT_FALSE(host.engineLink()->engine());

    // One millisecond short of the pause there is still just the first connection; the last
    // millisecond brings the second. The clock is moved by hand, so the test doesn't really wait.
    loop.advance(EngineLink::kFirstPause - std::chrono::milliseconds(1));
    EXPECT_EQ(engine.connectionCount(), 1u);
    loop.advance(std::chrono::milliseconds(1));
    FakeEngine::Connection& again = engine.connection(1);
    // A new connection starts from the beginning, with the host's hello.
    EXPECT_EQ(field(engine.lines(again, 1)[0], "op"), "hello");
}

}  // namespace
}  // namespace vexo::host
