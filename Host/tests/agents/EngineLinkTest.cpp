// The host's link to the engine: hello and ready, relayed calls and their replies, tool changes,
// and reconnecting after the engine went away.

#include "FakeEngine.h"
#include "HostFixture.h"

#include "Base/JsonWriter.h"
#include "Kit/MCP.h"

#include <unistd.h>

#include <set>

namespace vexo::host {
namespace {

using testing::FakeEngine;
using testing::HostFixture;

using testing::field;

std::set<std::string> toolNames(const base::Json& tools) {
    std::set<std::string> names;
    for (const base::Json& tool : *tools.asArray()) names.insert(field(tool, "name"));
    return names;
}

std::string mcp(std::int64_t id, const std::string& body, bool queued = false) {
    base::Json message = base::Json::object(
        {{"op", "mcp"}, {"id", id}, {"session", "s1"}, {"body", body}, {"queued", queued}});
    return *base::writeJson(message);
}

std::string toolCallBody(const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}";
}

class EngineLinkTest : public HostFixture {
protected:
    HostOptions options() {
        HostOptions options;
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
        engine.lines(connection, 1);
        engine.send(connection, R"({"op":"hello","protocol":2,"pid":77,"core":"vexo-abc","mcpPort":4567})");
        engine.lines(connection, 2);
        return connection;
    }

    // The reply to one relayed call: its JSON-RPC answer.
    base::Json reply(FakeEngine& engine, FakeEngine::Connection& connection, std::int64_t id, const std::string& body) {
        const std::size_t before = connection.lines.size();
        engine.send(connection, mcp(id, body));
        const std::vector<base::Json>& lines = engine.lines(connection, before + 1);
        EXPECT_EQ(lines.size(), before + 1);
        if (lines.size() <= before) return {};
        const base::Json& line = lines[before];
        EXPECT_EQ(field(line, "op"), "mcp-reply");
        EXPECT_EQ(line.find("id")->asInt64(), id);
        EXPECT_EQ(field(line, "status"), "200 OK");
        return base::parseJson(field(line, "body"));
    }
};

std::string resultText(const base::Json& answer) {
    const base::Json* result = answer.find("result");
    return result ? field((*result->find("content")->asArray())[0], "text") : std::string();
}

bool isError(const base::Json& answer) { return *answer.find("result")->find("isError")->asBool(); }

TEST_F(EngineLinkTest, HelloCarriesTheToolsAndReadyFollowsTheEnginesHello) {
    FakeEngine engine(loop, socket());
    addPlugins({"libKeeperTestPlugin.so"});
    Host& host = startHost(options());
    host.loadPlugins();
    loop.runUntilIdle();
    FakeEngine::Connection& connection = engine.connection(0);
    const base::Json hello = engine.lines(connection, 1)[0];
    EXPECT_EQ(field(hello, "op"), "hello");
    EXPECT_EQ(hello.find("protocol")->asInt64(), 2);
    EXPECT_EQ(hello.find("pid")->asInt64(), ::getpid());
    EXPECT_EQ(field(*hello.find("initialize")->find("serverInfo"), "name"), "vexo");
    std::set<std::string> names = toolNames(*hello.find("tools"));
    for (const char* name : {"spawn_session", "list_panes", "remember", "recall"}) EXPECT_TRUE(names.contains(name)) << name;
    loop.runUntilIdle();
    EXPECT_EQ(connection.lines.size(), 1u) << "ready waits for the engine's hello";

    engine.send(connection, R"({"op":"hello","protocol":2,"pid":77,"core":"vexo-abc","mcpPort":4567})");
    EXPECT_EQ(field(engine.lines(connection, 2)[1], "op"), "ready");
    ASSERT_TRUE(host.engineLink()->engine());
    EXPECT_EQ(host.engineLink()->engine()->mcpPort, 4567);
    EXPECT_EQ(host.terminalCore()->session(), "vexo-abc");
    EXPECT_EQ(host.launchContext().enginePort, 4567);
}

TEST_F(EngineLinkTest, RelayedCallsAreAnsweredUnderTheirIds) {
    FakeEngine engine(loop, socket());
    FakeEngine::Connection& connection = linked(engine);

    base::Json remembered = reply(engine, connection, 7, toolCallBody("remember", R"({"key":"colour","value":"teal"})"));
    EXPECT_EQ(field(remembered, "id"), "c");
    EXPECT_EQ(resultText(remembered), "remembered colour");
    EXPECT_FALSE(isError(remembered));
    EXPECT_EQ(resultText(reply(engine, connection, 8, toolCallBody("recall", R"({"key":"colour"})"))), "teal");

    base::Json missing = reply(engine, connection, 9, toolCallBody("recall", R"({"key":"size"})"));
    EXPECT_TRUE(isError(missing));
    EXPECT_EQ(resultText(missing), "nothing is kept under size");
    EXPECT_TRUE(isError(reply(engine, connection, 10, toolCallBody("no_such_tool", "{}"))));

    base::Json panes = base::parseJson(resultText(reply(engine, connection, 11, toolCallBody("list_panes", "{}"))));
    ASSERT_TRUE(panes.find("stages") && panes.find("stages")->asArray());
    EXPECT_EQ(panes.find("stages")->asArray()->size(), 1u);

    base::Json initialize = reply(engine, connection, 12,
                                  R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
    EXPECT_EQ(field(*initialize.find("result"), "protocolVersion"), "2025-03-26");
    base::Json unknown = reply(engine, connection, 13, R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})");
    EXPECT_EQ(unknown.find("error")->find("code")->asInt64(), -32601);

    // A call queued while the host was away runs, but its agent already had an answer.
    const std::size_t before = connection.lines.size();
    engine.send(connection, mcp(14, toolCallBody("remember", R"({"key":"colour","value":"plum"})"), true));
    EXPECT_EQ(resultText(reply(engine, connection, 15, toolCallBody("recall", R"({"key":"colour"})"))), "plum");
    EXPECT_EQ(connection.lines.size(), before + 1);
}

TEST_F(EngineLinkTest, ToolChangesAreAnnouncedOncePerTurn) {
    FakeEngine engine(loop, socket());
    FakeEngine::Connection& connection = linked(engine);
    auto tool = [](std::string name) {
        return Contribution::MCPTool{"test." + name, name, "A tool.", JSONValue::object({{"type", "object"}}),
                                     [](std::shared_ptr<MCPCall>) -> rt::Task<std::string> { co_return "ok"; }};
    };
    Host& linkedHost = currentHost();
    Off first = linkedHost.registerContribution(tool("first"), "test");
    Off second = linkedHost.registerContribution(tool("second"), "test");
    loop.runUntilIdle();
    const std::vector<base::Json>& lines = engine.lines(connection, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(field(lines[2], "op"), "tools");
    std::set<std::string> names = toolNames(*lines[2].find("tools"));
    EXPECT_TRUE(names.contains("first") && names.contains("second") && names.contains("recall"));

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
    loop.runUntil([&] { return !host.engineLink()->engine(); });
    EXPECT_FALSE(host.engineLink()->engine());

    loop.advance(EngineLink::kFirstPause - std::chrono::milliseconds(1));
    EXPECT_EQ(engine.connectionCount(), 1u);
    loop.advance(std::chrono::milliseconds(1));
    FakeEngine::Connection& again = engine.connection(1);
    EXPECT_EQ(field(engine.lines(again, 1)[0], "op"), "hello");
}

}  // namespace
}  // namespace vexo::host
