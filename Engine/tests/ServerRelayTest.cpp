// Agents' calls through the engine: relayed to the application and answered, answered by the
// engine itself while the application is away, queued for it, or refused.

#include "ServerFixture.h"

#include "Wire/MachineLoad.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <sys/socket.h>

namespace vexo::engine {
namespace {

using wire::JSON;

// Drives the engine's relay from both ends: an agent peer posts JSON-RPC bodies, and the
// application peer reads the "mcp" lines the engine makes of them and sends "mcp-reply" lines back
// under the same id. While an application is connected, a test plays its part by hand with
// nextLine and sendLine, because post() returns only after the engine has closed the agent's
// connection. Without one, post() gets the engine's own answer, made from the last hello, the
// queue or built-in text. Each test has a fresh fixture and server, so the engine's call ids start
// at 1 again.
constexpr std::string_view unkeyedText =
    "This agent was started before VEXO's tools asked for a key, so it can't use them. Restart the agent to "
    "use VEXO's tools again.";

// Walks one key per step and gives null as soon as one is missing. The pointer leads into `value`,
// so a temporary JSON may be passed only where the result is used or copied within the same full
// expression.
const JSON* at(const JSON& value, std::initializer_list<std::string_view> keys) {
    const JSON* current = &value;
    for (std::string_view key : keys) {
        if (!current) return nullptr;
        current = (*current)[key];
    }
    return current;
}

// The text and the error flag of a tool result.
std::pair<std::string, bool> toolText(const Response& response) {
    // Kept in a local because `result` and `block` point into it.
    const JSON json = response.json();
    const JSON* result = json["result"];
    // The response has to be a tool result with at least one content block; only the first is
    // read.
    const JSON& block = (*(*result)["content"]->asArray())[0];
    return {*block["text"]->asString(), *(*result)["isError"]->asBool()};
}

using ServerRelay = ServerFixture;

TEST_F(ServerRelay, ToolCallIsRelayedAndAnswered) {
    auto app = helloApp({{"protocol", 2}, {"pid", 42}, {"tools", JSON::array()}});
    const std::string body = rpc("tools/call", "call-1", JSON::object({{"name", "show_url"}, {"arguments", JSON::object({{"url", "https://x.test/a"}})}}));
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/s1", body));

    // nextLine serves the loop while it waits, and those passes carry the agent's request through
    // to the application.
    auto relayed = nextLine(*app);
    ASSERT_TRUE(relayed);
    // The engine numbers calls itself, from 1. The agent's own id "call-1" stays inside the body,
    // which is handed on as the same text.
    EXPECT_EQ(*relayed, JSON::object({{"op", "mcp"}, {"id", 1}, {"session", "s1"}, {"body", body}, {"queued", false}}));
    // The connection has to stay open, since the answer goes out on it.
    EXPECT_FALSE(agent->closed);

    const std::string answer = R"({"jsonrpc":"2.0","id":"call-1","result":{"content":[],"isError":false}})";
    sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", 1}, {"body", answer}}));
    ASSERT_TRUE(pumpUntil([&] { return agent->closed; }));
    const Response response = parseResponse(agent->in);
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.body, answer);
    EXPECT_EQ(response.headers.at("content-type"), "application/json");
    EXPECT_EQ(response.headers.at("connection"), "close");

    const auto hellos = logged("app.hello");
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(*hellos[0]["protocol"], JSON(2));
    EXPECT_EQ(*hellos[0]["app_pid"], JSON(42));
    // The record holds the number of tools, not the list, so an empty array gives 0.
    EXPECT_EQ(*hellos[0]["tools"], JSON(0));
}

TEST_F(ServerRelay, EveryMethodIsRelayedWhileTheAppIsThere) {
    auto app = helloApp();
    // While an application is there the engine passes on even "initialize", "ping" and
    // "tools/list", which it answers itself when none is. No reply is sent here; each agent hangs
    // up at the end of its round.
    for (std::string_view method : {"initialize", "ping", "tools/list", "anything"}) {
        auto agent = connectAgent();
        sendAll(*agent, request("POST", "/mcp/s2", rpc(method, 5)));
        auto relayed = nextLine(*app);
        ASSERT_TRUE(relayed);
        EXPECT_EQ(*(*relayed)["session"], JSON("s2"));
        EXPECT_FALSE(agent->closed);
    }
}

TEST_F(ServerRelay, ReplyWithoutBodyOrStatusAndRepeatedReplies) {
    auto app = helloApp();
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/s1", rpc("ping", 1)));
    ASSERT_TRUE(nextLine(*app));
    // With neither body nor status the reply becomes an empty 200.
    sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", 1}}));
    // The first reply has used up id 1, so this one changes nothing: the agent sees neither its
    // body nor its status.
    sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", 1}, {"body", "{}"}, {"status", "500 Oops"}}));
    ASSERT_TRUE(pumpUntil([&] { return agent->closed; }));
    const Response response = parseResponse(agent->in);
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.headers.at("content-length"), "0");
    EXPECT_FALSE(response.headers.contains("content-type"));
    EXPECT_EQ(response.body, "");
}

TEST_F(ServerRelay, AppQuittingMidCallFailsEveryWaitingCall) {
    auto app = helloApp();
    auto first = connectAgent();
    auto second = connectAgent();
    sendAll(*first, request("POST", "/mcp/a", rpc("tools/call", 7, JSON::object({{"name", "ask"}}))));
    sendAll(*second, request("POST", "/mcp/b", rpc("tools/call", "x", JSON::object({{"name", "ask"}}))));
    // Both lines are read before the hang-up, so both calls are known to be with the application
    // when it goes.
    ASSERT_TRUE(nextLine(*app));
    ASSERT_TRUE(nextLine(*app));

    ::shutdown(app->fd, SHUT_RDWR);
    ASSERT_TRUE(pumpUntil([&] { return first->closed && second->closed; }));
    // Each agent gets its own id back, one a number and one a string. The failure is a tool result
    // flagged as an error inside a 200, not an HTTP error.
    for (const auto& [agent, id] : {std::pair{first, JSON(7)}, std::pair{second, JSON("x")}}) {
        const Response response = parseResponse(agent->in);
        EXPECT_EQ(response.status, "200 OK");
        EXPECT_EQ(*response.json()["id"], id);
        EXPECT_EQ(toolText(response),
                  std::pair(std::string("The app quit before it answered, so this call didn't finish."), true));
    }
    // One record for the lost application, however many calls were waiting on it.
    EXPECT_EQ(logged("app.disconnect").size(), 1u);
}

TEST_F(ServerRelay, NewerHelloTakesOverWithoutFailingCalls) {
    auto first = helloApp();
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/a", rpc("ping", 1)));
    ASSERT_TRUE(nextLine(*first));

    // helloApp returns after the engine has answered this hello, so from here on the second
    // connection is the application.
    auto second = helloApp();
    ASSERT_TRUE(pumpUntil([&] { return first->closed; }));
    EXPECT_FALSE(agent->closed);
    // A takeover is not a disconnect: nothing is logged as one, and the call that is waiting is
    // kept.
    EXPECT_TRUE(logged("app.disconnect").empty());

    // Answers a call that was delivered on the first connection. The id belongs to the engine and
    // not to a connection, so the reply counts on the new one as well.
    sendLine(*second, JSON::object({{"op", "mcp-reply"}, {"id", 1}, {"body", "{\"ok\":1}"}}));
    ASSERT_TRUE(pumpUntil([&] { return agent->closed; }));
    EXPECT_EQ(parseResponse(agent->in).body, "{\"ok\":1}");
}

TEST_F(ServerRelay, AgentHangingUpBeforeTheReply) {
    auto app = helloApp();
    {
        // The scope drops the last pointer to this agent, and its destructor closes the socket
        // while call 1 is still unanswered.
        auto agent = connectAgent();
        sendAll(*agent, request("POST", "/mcp/a", rpc("ping", 1)));
        ASSERT_TRUE(nextLine(*app));
    }
    // Gives the engine a pass to notice the hang-up before the late reply arrives.
    pass();
    sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", 1}, {"body", "{}"}}));
    pass();
    EXPECT_FALSE(app->closed);
    // A later call still gets its own id and answer.
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/a", rpc("ping", 2)));
    auto relayed = nextLine(*app);
    ASSERT_TRUE(relayed);
    // Id 1 is not given out again, so a late reply to the first call can't be taken for the answer
    // to this one.
    EXPECT_EQ(*(*relayed)["id"], JSON(2));
}

TEST_F(ServerRelay, MachineLoadIsAlwaysAnsweredByTheEngine) {
    sample.readings = {{.resource = wire::MachineLoad::Resource::cpu, .level = wire::MachineLoad::Level::warning,
                        .detail = "load 9 on 8 cores"}};
    auto app = helloApp();
    // post() works with an application connected here because the engine answers this tool without
    // it.
    const Response response = post(rpc("tools/call", 3, JSON::object({{"name", "machine_load"}})));
    EXPECT_EQ(toolText(response), std::pair(sample.report(), false));
    // helloApp has already taken the hello reply out of the buffer, so an empty buffer means
    // nothing else was sent.
    EXPECT_EQ(app->in, "");  // never relayed
    const auto calls = logged("mcp.call");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(*calls[0]["level"], JSON("warning"));
    EXPECT_EQ(*calls[0]["tool"], JSON("machine_load"));
    EXPECT_EQ(*calls[0]["session"], JSON("s1"));
}

TEST_F(ServerRelay, OfflineHandshake) {
    // No application has said hello yet, so these are the engine's built-in answers.
    const Response first = post(rpc("initialize", 1, JSON::object({{"protocolVersion", "2025-03-26"}})));
    const JSON result = *first.json()["result"];
    EXPECT_EQ(*result["protocolVersion"], JSON("2025-03-26"));
    EXPECT_EQ(*at(result, {"serverInfo", "name"}), JSON("vexo"));
    EXPECT_EQ(*at(result, {"serverInfo", "version"}), JSON("0.1.0"));
    EXPECT_EQ(*at(result, {"capabilities", "tools"}), JSON::object());
    EXPECT_EQ(*result["instructions"], JSON(wire::MachineLoad::instructions));
    // A version the agent names is echoed, as above; with none in the request the engine puts in
    // its own default.
    EXPECT_EQ(*at(post(rpc("initialize", 2)).json(), {"result", "protocolVersion"}), JSON("2025-06-18"));

    // Compared as text, so the order of the keys is fixed here too.
    EXPECT_EQ(post(rpc("ping", 9)).body, R"({"id":9,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(*post(rpc("tools/list", 3)).json()["result"], JSON::object({{"tools", JSON::array({wire::MachineLoad::tool()})}}));
    const JSON unknown = post(rpc("resources/list", 4)).json();
    EXPECT_EQ(*at(unknown, {"error", "code"}), JSON(-32601));
    EXPECT_EQ(*at(unknown, {"error", "message"}), JSON("method not found: resources/list"));
    EXPECT_EQ(*at(post(R"({"id":5})").json(), {"error", "message"}), JSON("method not found: the request names no method"));
}

TEST_F(ServerRelay, OfflineAnswersFromTheLastHello) {
    const JSON tools = JSON::array({JSON::object({{"name", "ask"}}), JSON::object({{"name", "show_url"}})});
    {
        // Leaving the scope closes the application's socket. The pass after it lets the engine see
        // that, and its answers then come from what this hello carried.
        auto app = helloApp({{"initialize", JSON::object({{"serverInfo", "app"}, {"protocolVersion", "old"}})},
                             {"tools", tools}});
    }
    pass();
    // The remembered "initialize" is used with two changes: the agent's "v9" replaces "old", and
    // the machine_load instructions are added. The application's serverInfo stays as it was sent,
    // even as a plain string.
    EXPECT_EQ(*post(rpc("initialize", 1, JSON::object({{"protocolVersion", "v9"}}))).json()["result"],
              JSON::object({{"serverInfo", "app"}, {"protocolVersion", "v9"}, {"instructions", wire::MachineLoad::instructions}}));
    JSON::Array expected = *tools.asArray();
    // machine_load goes behind the application's own tools, so two tools are listed as three.
    expected.push_back(wire::MachineLoad::tool());
    EXPECT_EQ(*at(post(rpc("tools/list", 2)).json(), {"result", "tools"}), JSON(expected));

    {
        // An "initialize" that isn't an object is not used, and it doesn't leave the earlier
        // hello's in force either: the name below is the engine's built-in "vexo" again.
        auto app = helloApp({{"initialize", "not an object"}, {"tools", JSON::array({wire::MachineLoad::tool()})}});
        // A "tools" line replaces the list given in the hello.
        sendLine(*app, JSON::object({{"op", "tools"}, {"tools", JSON::array({JSON::object({{"name", "machine_load"}, {"v", 2}})})}}));
        pass();
    }
    pass();
    EXPECT_EQ(*at(post(rpc("initialize", 1)).json(), {"result", "serverInfo", "name"}), JSON("vexo"));
    // The application lists a machine_load of its own, so the engine adds none and the entry with
    // "v" 2 stands alone.
    EXPECT_EQ(*at(post(rpc("tools/list", 2)).json(), {"result", "tools"}),
              JSON::array({JSON::object({{"name", "machine_load"}, {"v", 2}})}));
    ASSERT_EQ(logged("app.tools").size(), 1u);
    EXPECT_EQ(*logged("app.tools")[0]["tools"], JSON(1));
}

// What an agent is told about machine_load, with the application there or away, before and after
// it has been there once.
TEST_F(ServerRelay, MachineLoadIsListedAndExplainedAlways) {
    const JSON appTools = JSON::array({JSON::object({{"name", "ask"}})});
    const JSON appInitialize = JSON::object({{"serverInfo", JSON::object({{"name", "vexo"}})}});
    // `send` hides how the answer is reached: post() while no application is there, the
    // hand-played relay while one is. The expectations are the same either way, apart from the
    // application's own tool.
    const auto check = [&](const std::function<Response(const std::string&)>& send, bool fromApp) {
        const JSON initialize = send(rpc("initialize", 1)).json();
        EXPECT_EQ(*at(initialize, {"result", "instructions"}), JSON(wire::MachineLoad::instructions));
        const JSON tools = *at(send(rpc("tools/list", 2)).json(), {"result", "tools"});
        ASSERT_TRUE(tools.asArray());
        // machine_load comes last, so the list has 2 entries with the application's one tool and 1
        // without it.
        EXPECT_EQ(tools.asArray()->back(), wire::MachineLoad::tool());
        EXPECT_EQ(tools.asArray()->size(), fromApp ? 2u : 1u);
    };
    SCOPED_TRACE("before any application");
    check([&](const std::string& body) { return post(body); }, false);

    auto app = helloApp({{"initialize", appInitialize}, {"tools", appTools}});
    // The stand-in application answers as the host does: its own tools, no instructions.
    const auto relayed = [&](const std::string& body) {
        auto agent = connectAgent();
        sendAll(*agent, request("POST", "/mcp/s1", body));
        const auto line = nextLine(*app);
        EXPECT_TRUE(line);
        const wire::RPCRequest call = wire::RPCRequest::decode(*(*line)["body"]->asString());
        const JSON result = call.method == "initialize" ? appInitialize : JSON::object({{"tools", appTools}});
        // Two ids are at work: the line's id finds the agent that is waiting, and the call's own
        // id goes into the body for the agent to match.
        sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", *(*line)["id"]}, {"body", wire::RPC::result(*call.id, result).data()}}));
        EXPECT_TRUE(pumpUntil([&] { return agent->closed; }));
        return parseResponse(agent->in);
    };
    {
        SCOPED_TRACE("while the application is there");
        // The replies carry neither instructions nor machine_load, yet the check expects both: the
        // engine adds them to a relayed answer on its way back.
        check(relayed, true);
    }
    // Instructions of the application's own are kept, the machine_load ones follow.
    {
        auto agent = connectAgent();
        sendAll(*agent, request("POST", "/mcp/s1", rpc("initialize", 3)));
        const auto line = nextLine(*app);
        ASSERT_TRUE(line);
        const JSON own = JSON::object({{"instructions", "Use the stage."}});
        sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", *(*line)["id"]}, {"body", wire::RPC::result(3, own).data()}}));
        ASSERT_TRUE(pumpUntil([&] { return agent->closed; }));
        EXPECT_EQ(*at(parseResponse(agent->in).json(), {"result", "instructions"}),
                  JSON("Use the stage.\n\n" + std::string(wire::MachineLoad::instructions)));
    }
    // Closes the socket; the pass after it lets the engine see the application go.
    app.reset();
    pass();
    SCOPED_TRACE("after the application has gone");
    // True although nobody is connected, because the application's tool is remembered from its
    // hello.
    check([&](const std::string& body) { return post(body); }, true);
}

TEST_F(ServerRelay, IdsComeBackExactly) {
    // Ids that change when read as a double and written again: 9007199254740993 is 2^53 + 1, the
    // first whole number a double can't hold, and 12345678901234567890 is also past the signed
    // 64-bit range. -0 could lose its sign; 1.5 and the string cover the other kinds.
    const std::vector<std::string> ids = {"9007199254740993", "12345678901234567890", "-0", "1.5", "\"x\""};
    const auto body = [](const std::string& id, std::string_view method) {
        // Put together by hand so that the id stands in the request exactly as written above.
        return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + std::string(method) + R"(","params":{"name":"ask"}})";
    };
    const auto idText = [](const std::string& answer) {
        // Cuts the id out of the raw text, as decoding it could hide a change of spelling. The 5
        // is the length of "id": with its quotes and colon. The id runs to the next comma, so no
        // id in the list may contain one.
        const std::size_t start = answer.find(R"("id":)") + 5;
        return answer.substr(start, answer.find(',', start) - start);
    };
    for (const std::string& id : ids) {
        SCOPED_TRACE("offline " + id);
        for (std::string_view method : {"ping", "tools/call", "nope", "initialize", "tools/list"})
            EXPECT_EQ(idText(post(body(id, method)).body), id) << method;
    }
    auto app = helloApp();
    for (const std::string& id : ids) {
        SCOPED_TRACE("relayed " + id);
        auto agent = connectAgent();
        sendAll(*agent, request("POST", "/mcp/s1", body(id, "tools/call")));
        const auto line = nextLine(*app);
        ASSERT_TRUE(line);
        // The host reads and writes ids with the base library, which keeps integers but writes -0 as 0.
        const base::Json hostID = base::parseJson(*wire::RPCRequest::decode(*(*line)["body"]->asString()).id->write());
        // For -0 this answer carries 0, yet the agent must get -0 back, so the engine has to
        // restore the id from the agent's own request.
        const std::string answer = R"({"jsonrpc":"2.0","id":)" + *base::writeJson(hostID) + R"(,"result":{}})";
        sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", *(*line)["id"]}, {"body", answer}}));
        ASSERT_TRUE(pumpUntil([&] { return agent->closed; }));
        EXPECT_EQ(idText(parseResponse(agent->in).body), id);
    }
}

TEST_F(ServerRelay, OfflineToolCallsAreRefused) {
    const Response response = post(rpc("tools/call", 1, JSON::object({{"name", "ask"}})));
    EXPECT_EQ(toolText(response),
              std::pair(std::string("Couldn't reach the app (it isn't running), so ask didn't run. Try again once it's running."),
                        true));
    // A name that isn't a string counts as empty, which leaves the two spaces in the text.
    EXPECT_EQ(toolText(post(rpc("tools/call", 2, JSON::object({{"name", 5}})))).first,
              "Couldn't reach the app (it isn't running), so  didn't run. Try again once it's running.");
    // At most one line per ten seconds; the next one counts the calls left out.
    ASSERT_EQ(logged("mcp.offline").size(), 1u);
    EXPECT_EQ(*logged("mcp.offline")[0]["tool"], JSON("ask"));
    EXPECT_EQ(logged("mcp.offline")[0]["suppressed"], nullptr);
    // One millisecond past the fixture's logThrottle of ten seconds. The manual clock stands still
    // unless a test moves it, so the two calls above fell into one span.
    clock->advance(std::chrono::seconds(10) + std::chrono::milliseconds(1));
    post(rpc("tools/call", 3, JSON::object({{"name", "ask"}})));
    ASSERT_EQ(logged("mcp.offline").size(), 2u);
    EXPECT_EQ(*logged("mcp.offline")[1]["suppressed"], JSON(1));
}

TEST_F(ServerRelay, QueueKeepsShowingCallsForTheNextReady) {
    const auto showURL = [&](int n, std::string_view tool = "show_url", std::string_view session = "/mcp/s1") {
        // Each call is close to the 64 KiB a queued call may take.
        JSON arguments = JSON::object({{"url", "https://x.test/" + std::to_string(n)}, {"pad", std::string(64000, 'p')}});
        JSON params = JSON::object({{"name", std::string(tool)}, {"arguments", arguments}});
        return call(request("POST", session, rpc("tools/call", n, params)));
    };
    // A call that can be shown later is answered at once and not flagged as an error, unlike "ask"
    // in the test above.
    EXPECT_EQ(toolText(showURL(0)),
              std::pair(std::string("Couldn't reach the app (it isn't running). This will show in the session's stage once it runs again."),
                        false));
    showURL(0);                        // the same call again replaces the first
    showURL(0, "open_app");            // another tool is another call
    showURL(0, "show_url", "/mcp/s2"); // so is another session
    // Three calls are held by now: show_url and open_app of s1, and show_url of s2. These 29 bring
    // the queue to 32, the most it keeps.
    for (int n = 1; n <= 29; ++n) showURL(n);
    ASSERT_TRUE(logged("mcp.queue.dropped").empty());
    showURL(30);  // a 33rd call: the oldest goes
    auto dropped = logged("mcp.queue.dropped");
    ASSERT_EQ(dropped.size(), 1u);
    // The oldest is show_url 0 of s1; being sent twice did not move it behind the calls that came
    // later.
    EXPECT_EQ(*dropped[0]["tool"], JSON("show_url"));
    EXPECT_EQ(*dropped[0]["session"], JSON("s1"));

    clock->advance(std::chrono::seconds(11));  // past the log's throttle
    // A call of exactly 64 KiB is kept, one byte more is not.
    const std::string head = R"({"id":99,"method":"tools/call","params":{"name":"open_app","arguments":{"pad":")";
    const std::string tail = R"("}}})";
    // The padding fills what head and tail leave of 65536, because the limit counts the whole body
    // and not just the arguments.
    const std::string exact = head + std::string(65536 - head.size() - tail.size(), 'p') + tail;
    ASSERT_EQ(exact.size(), 65536u);
    EXPECT_FALSE(toolText(post(exact)).second);
    const std::string over = head + std::string(65537 - head.size() - tail.size(), 'p') + tail;
    EXPECT_EQ(toolText(post(over)),
              std::pair(std::string("Couldn't reach the app (it isn't running), and this call is too large to keep until it runs "
                                    "again. Try again once it's running."),
                        true));
    dropped = logged("mcp.queue.dropped");
    ASSERT_EQ(dropped.size(), 2u);
    // Keeping the 64 KiB call made 33 once more, so the oldest one left, open_app of s1, went.
    EXPECT_EQ(*dropped[1]["tool"], JSON("open_app"));
    ASSERT_EQ(logged("mcp.queue.refused").size(), 1u);
    EXPECT_EQ(*logged("mcp.queue.refused")[0]["bytes"], JSON(65537));

    auto app = helloApp();
    EXPECT_EQ(app->in, "");  // nothing before ready
    sendLine(*app, JSON::object({{"op", "ready"}}));
    std::vector<JSON> delivered;
    // About 2 MiB come through the socket here, more than one pass need deliver, so each line gets
    // a wait of its own.
    while (delivered.size() < 32) {
        auto line = nextLine(*app);
        ASSERT_TRUE(line);
        delivered.push_back(*line);
    }
    // Oldest first: show_url of s2, show_url 1 to 30 of s1, then the 64 KiB call.
    EXPECT_EQ(*delivered[0]["session"], JSON("s2"));
    EXPECT_EQ(*at(JSON::decode(*delivered[1]["body"]->asString()), {"params", "arguments", "url"}), JSON("https://x.test/1"));
    EXPECT_EQ(*delivered[31]["body"], JSON(exact));
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(*delivered[i]["op"], JSON("mcp"));
        // Ids are given at delivery, not when a call is queued: calls have been replaced and
        // dropped before this, yet the numbers run from 1 to 32 without a gap.
        EXPECT_EQ(*delivered[i]["id"], JSON(static_cast<int>(i) + 1));
        EXPECT_EQ(*delivered[i]["queued"], JSON(true));
    }
    ASSERT_EQ(logged("mcp.queue.flush").size(), 1u);
    EXPECT_EQ(*logged("mcp.queue.flush")[0]["calls"], JSON(32));

    // Replies to queued deliveries are ignored; a second ready has nothing to send.
    sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", 1}, {"body", "{}"}}));
    sendLine(*app, JSON::object({{"op", "ready"}}));
    // An absence can't be waited for, so a few passes give an unwanted line the chance to show up.
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_EQ(app->in, "");
    EXPECT_EQ(logged("mcp.queue.flush").size(), 1u);
}

TEST_F(ServerRelay, ReadyWithoutAnAppDropsTheQueue) {
    post(rpc("tools/call", 1, JSON::object({{"name", "show_url"}})));
    // Connected but without a hello, so the engine doesn't take this peer for the application.
    auto stranger = connectApp();
    sendLine(*stranger, JSON::object({{"op", "ready"}}));
    // The flush is logged even though nobody receives the call.
    ASSERT_TRUE(pumpUntil([&] { return logged("mcp.queue.flush").size() == 1; }));
    auto app = helloApp();
    sendLine(*app, JSON::object({{"op", "ready"}}));
    for (int i = 0; i < 5; ++i) pass();
    // The queue was emptied by the stranger's ready, so the real application's own ready finds
    // nothing to deliver.
    EXPECT_EQ(app->in, "");
}

TEST_F(ServerRelay, NotificationsAndBadBodies) {
    auto app = helloApp();
    // A request with no id, or with a null one as in the next line, is a notification: it is
    // accepted with 202 and not relayed, as the empty buffer at the end shows.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").status, "202 Accepted");
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":null,"method":"x"})").status, "202 Accepted");
    const std::string badID = "invalid request: the id must be a string or a number";
    struct Case {
        std::string body;
        int code;
        std::string reason;
    };
    for (const Case& c : {
             // The byte in a parse error counts from 0, so in "not json" byte 4 is the j. 1e400
             // and -1e400 are well-formed JSON but lie beyond the range of a double, so as ids
             // they are refused just like objects, arrays and booleans.
             Case{"", -32700, "parse error: invalid JSON at byte 0: no value"},
             Case{"not json", -32700, "parse error: invalid JSON at byte 4: text after the value"},
             Case{R"([{"id":1,"method":"ping"}])", -32600, "invalid request: batches are not served, send one request"},
             Case{R"("ping")", -32600, "invalid request: the body must be one JSON object"},
             Case{R"({"id":1,"method":7})", -32600, "invalid request: the method must be a string"},
             Case{R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})", -32600, badID},
             Case{R"({"jsonrpc":"2.0","id":-1e400,"method":"ping"})", -32600, badID},
             Case{R"({"jsonrpc":"2.0","id":{},"method":"ping"})", -32600, badID},
             Case{R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", -32600, badID},
             Case{R"({"jsonrpc":"2.0","id":true,"method":"ping"})", -32600, badID},
         }) {
        SCOPED_TRACE(c.body);
        const Response response = call(request("POST", "/mcp/s1", c.body));
        EXPECT_EQ(response.status, "400 Bad Request");
        // The expected error is built with a default JSON() as its id, even where the body had a
        // usable one, as in the batch and in the request whose method is 7.
        EXPECT_EQ(response.body, wire::RPC::error(JSON(), c.code, c.reason).data());
    }
    // Covers the notifications as well as the refused bodies: none of them reached the
    // application.
    EXPECT_EQ(app->in, "");
}

TEST_F(ServerRelay, Routing) {
    struct Case {
        std::string method;
        std::string path;
        std::string status;
        std::string reason;  // of a refusal; answers without a body have none
    };
    const std::string wrongMethod = "mcp/<session> answers POST and DELETE only";
    const std::string unkeyed = std::string(unkeyedText);
    const std::string noPath = "no such path: agents POST to mcp/<session>";
    for (const Case& c : {
             // Empty path pieces don't count, so "//load//hook/s1/" is the same path as
             // "/load/hook/s1". "/load/hook" names no session and is answered as a request without
             // a key, while one piece too many makes the path unknown. Methods are compared with
             // their case, so "post" is refused.
             Case{"GET", "/load/hook/s1", "200 OK", ""},
             Case{"GET", "//load//hook/s1/", "200 OK", ""},
             Case{"POST", "/load/hook/s1", "405 Method Not Allowed", "load/hook/<session> answers GET only"},
             Case{"GET", "/load/hook", "401 Unauthorized", unkeyed},
             Case{"GET", "/load/hook/s1/x", "404 Not Found", noPath},
             Case{"PUT", "/load", "405 Method Not Allowed", "load answers GET only"},
             Case{"GET", "/load/now", "404 Not Found", noPath},
             Case{"GET", "/mcp/s1", "405 Method Not Allowed", wrongMethod},
             Case{"post", "/mcp/s1", "405 Method Not Allowed", wrongMethod},
             Case{"DELETE", "/mcp/s1", "200 OK", ""},
             Case{"POST", "/mcp", "404 Not Found", noPath},
             Case{"POST", "/mcp/s1/x", "404 Not Found", noPath},
             Case{"GET", "/", "404 Not Found", noPath},
         }) {
        SCOPED_TRACE(c.method + " " + c.path);
        const Response response = call(request(c.method, c.path));
        EXPECT_EQ(response.status, c.status);
        // The rows without a reason are successes with nothing to say: length 0 and no content
        // type.
        if (c.reason.empty()) {
            EXPECT_EQ(response.headers.at("content-length"), "0");
            EXPECT_FALSE(response.headers.contains("content-type"));
        } else {
            EXPECT_EQ(response.body, wire::RPC::error(JSON(), -32600, c.reason).data());
        }
    }
    // The query is part of the session name.
    auto app = helloApp();
    auto agent = connectAgent();
    // keyedSession cuts at slashes only, so the key sent here is the one for "s1?x=1", the same
    // name the engine takes from the path.
    sendAll(*agent, request("POST", "/mcp/s1?x=1", rpc("ping", 1)));
    auto relayed = nextLine(*app);
    ASSERT_TRUE(relayed);
    EXPECT_EQ(*(*relayed)["session"], JSON("s1?x=1"));
}

TEST_F(ServerRelay, HookAnswerCarriesTheTimersOutput) {
    sample.readings = {{.resource = wire::MachineLoad::Resource::cpu, .level = wire::MachineLoad::Level::critical,
                        .detail = "load 30 on 8 cores"}};
    // With a critical reading the hook's answer has a body; in Routing, where the sample has no
    // readings, the same path answers with none.
    const Response response = call(request("GET", "/load/hook/s1"));
    EXPECT_EQ(response.status, "200 OK");
    // Compared with the load's own output for the same sample, so the route must pass it on
    // unchanged.
    EXPECT_EQ(response.body, load->hookOutput());
    EXPECT_EQ(*at(response.json(), {"hookSpecificOutput", "permissionDecision"}), JSON("deny"));
}

// The application asks for the current sample and hands it on to its plug-ins; the engine sends
// it nowhere by itself.
TEST_F(ServerRelay, TheCurrentSampleIsAnsweredAsJSON) {
    sample.readings = {{.resource = wire::MachineLoad::Resource::memory, .level = wire::MachineLoad::Level::warning,
                        .detail = "pressure 40%"}};
    sample.sessions = 3;
    // This path names no session, so request() sends no key with it, and the engine answers
    // without one.
    const Response response = call(request("GET", "/load"));
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.headers.at("content-type"), "application/json");
    EXPECT_EQ(response.json(), sample.toJSON());
    EXPECT_EQ(*at(response.json(), {"sessions"}), JSON(3));
}

TEST_F(ServerRelay, OnlyAgentsOnThisComputerAreServed) {
    const std::string port = std::to_string(server->httpPort());
    const std::string body = rpc("ping", 1);
    // The right key goes with each case, so a refusal can only come from the Host or the Origin.
    const std::string key = "Authorization: Bearer " + keyFor("s1") + "\r\n";
    struct Case {
        std::string headers;
        std::string refusal;  // empty: served
    };
    const std::string badHost = "Host must be 127.0.0.1 or localhost";
    const std::string badPort = "Host must name this engine's port, " + port;
    const std::string fromPage = "requests from web pages are refused: agents send no Origin";
    for (const Case& c : {
             Case{"Host: 127.0.0.1:" + port + "\r\n" + key, ""},
             Case{"Host: LocalHost:" + port + "\r\n" + key, ""},
             Case{key, badHost},
             Case{"Host: 127.0.0.1\r\n" + key, badHost},
             Case{"Host: 127.0.0.1:1\r\n" + key, badPort},
             Case{"Host: attacker.test:" + port + "\r\n" + key, badHost},
             Case{"Host: 127.0.0.1.attacker.test:" + port + "\r\n" + key, badHost},
             // A page on this computer is a page like any other: a dev server may serve it.
             Case{"Host: localhost:" + port + "\r\nOrigin: http://localhost:3000\r\n" + key, fromPage},
             Case{"Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n" + key, fromPage},
             Case{"Host: 127.0.0.1:" + port + "\r\nOrigin: https://attacker.test\r\n" + key, fromPage},
             Case{"Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\n" + key, fromPage},
         }) {
        SCOPED_TRACE(c.headers);
        // Written by hand because request() puts in a correct Host of its own.
        const std::string raw = "POST /mcp/s1 HTTP/1.1\r\n" + c.headers + "Content-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
        const Response response = call(raw);
        if (c.refusal.empty()) {
            EXPECT_EQ(response.status, "200 OK");
        } else {
            EXPECT_EQ(response.status, "403 Forbidden");
            EXPECT_EQ(response.body, wire::RPC::error(JSON(), -32600, c.refusal).data());
        }
    }
    // Connected from here on, so that a request let through by mistake would show up in its
    // buffer. No application is needed above, where the engine answers the served pings itself.
    auto app = helloApp();
    // The Origin rule holds for the load paths as well, with or without a session in them.
    EXPECT_EQ(call(request("GET", "/load/hook/s1", {}, "Origin: https://attacker.test\r\n")).status, "403 Forbidden");
    EXPECT_EQ(call(request("GET", "/load", {}, "Origin: http://localhost:1\r\n")).status, "403 Forbidden");
    const Response refused = call("POST /mcp/s1 HTTP/1.1\r\nHost: evil:" + port + "\r\n" + key + "Content-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(refused.status, "403 Forbidden");
    EXPECT_EQ(app->in, "");
}

// A call is served as the session whose key it carries, and only then: the path alone names no one.
TEST_F(ServerRelay, EachSessionIsServedOnlyWithItsOwnKey) {
    auto app = helloApp();
    const std::string own = keyFor("s1");
    const std::string others = keyFor("s2");
    const std::string call1 = rpc("tools/call", 1, JSON::object({{"name", "show_url"}}));
    struct Case {
        std::string name;
        std::string headers;
        std::string status;
        std::string reason;
    };
    const std::string wrong = "This request's key isn't the key of the session it names.";
    for (const Case& c : {
             // 401 means that no bearer key was given, 403 that the one given isn't this
             // session's. Keys are 64 characters long, so the cases with 63 of them and with one
             // more check that the whole key is compared and not just a beginning.
             Case{"no key", "Authorization: \r\n", "401 Unauthorized", std::string(unkeyedText)},
             Case{"another scheme", "Authorization: Basic " + own + "\r\n", "401 Unauthorized", std::string(unkeyedText)},
             Case{"a wrong key", "Authorization: Bearer " + std::string(64, '0') + "\r\n", "403 Forbidden", wrong},
             Case{"another session's key", "Authorization: Bearer " + others + "\r\n", "403 Forbidden", wrong},
             Case{"the key cut short", "Authorization: Bearer " + own.substr(0, 63) + "\r\n", "403 Forbidden", wrong},
             Case{"the key and more", "Authorization: Bearer " + own + "0\r\n", "403 Forbidden", wrong},
         }) {
        SCOPED_TRACE(c.name);
        // DELETE is held to the same rule as POST, and so is the hook path below.
        for (const std::string_view method : {"POST", "DELETE"}) {
            const Response response = call(request(method, "/mcp/s1", call1, c.headers));
            EXPECT_EQ(response.status, c.status);
            EXPECT_EQ(response.body, wire::RPC::error(JSON(), -32600, c.reason).data());
        }
        EXPECT_EQ(call(request("GET", "/load/hook/s1", {}, c.headers)).status, c.status);
    }
    // A session nobody was given a key for is refused with any key.
    EXPECT_EQ(call(request("POST", "/mcp/s3", call1, "Authorization: Bearer " + own + "\r\n")).status,
              "403 Forbidden");
    EXPECT_EQ(app->in, "");
    // Some of the refused headers held the full key of s1, so a record that quoted its header
    // would give the key away in the log.
    for (const auto& record : logged("mcp.refused")) EXPECT_EQ(record.data().find(own), std::string::npos);

    // The right key, its scheme in any case: relayed as its session.
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/s1", call1, "Authorization: bEaReR " + own + "\r\n"));
    auto relayed = nextLine(*app);
    ASSERT_TRUE(relayed);
    EXPECT_EQ(*(*relayed)["session"], JSON("s1"));
}

// A client may shut its sending side as soon as its request is out; the answer still reaches it.
TEST_F(ServerRelay, AClientThatHalfClosedGetsItsAnswer) {
    auto app = helloApp();
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/s1", rpc("tools/call", 4, JSON::object({{"name", "ask"}}))));
    // The engine now reads an end of stream on this socket, just as it would from an agent that
    // has hung up altogether.
    ASSERT_EQ(::shutdown(agent->fd, SHUT_WR), 0);
    auto relayed = nextLine(*app);
    ASSERT_TRUE(relayed);
    // These passes run with the end of stream already there and the answer not yet given, so a
    // connection dropped too early would show in the wait below.
    for (int i = 0; i < 5; ++i) pass();
    sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", *(*relayed)["id"]},
                                 {"body", R"({"jsonrpc":"2.0","id":4,"result":{}})"}}));
    ASSERT_TRUE(pumpUntil([&] { return agent->closed; }));
    const Response response = parseResponse(agent->in);
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.json(), JSON::decode(R"({"jsonrpc":"2.0","id":4,"result":{}})"));
}

}  // namespace
}  // namespace vexo::engine
