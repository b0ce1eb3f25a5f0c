// The event stream as the engine follows it: the real "connect" verb with the engine's
// subscription line, the snapshot and the events in order, waiting for a server, a subscriber that
// falls behind, and the bound on request lines.

#include "CoreSession.h"

#include "CoreClock.h"
#include "CoreFailure.h"

#include "Base/JsonParser.h"
#include "Base/Process.h"

#include "TestSupport/FileInspection.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

namespace vexo::core::testing {
namespace {

using base::Json;

// Checks event subscriptions from both sides: ConnectProcess exchanges JSON lines with the real
// verb over pipes, while CoreClient connections cause the changes and sometimes follow them too.
// Each test has its own CoreSession, so terminals and events do not carry over. Where the order of
// events is checked, the subscription's answer is read before the first change, because that
// answer marks where the stream begins. Reads are bounded and give null on time-out, which the
// expectations then report.
constexpr std::string_view kSubscription = R"({"jsonrpc":"2.0","id":1,"method":"events.subscribe","params":{}})";

// A running "connect" verb: lines written to its standard input, lines read from its output.
class ConnectProcess {
public:
    explicit ConnectProcess(const CoreSession& session)
        : child_(base::spawnProcess({CoreSession::program(), {"connect"}, std::nullopt, session.environment()},
                                    {.input = base::Stdio::pipe(), .output = base::Stdio::pipe()})) {}

    void write(std::string_view line) {
        std::string bytes = std::string(line) + "\n";
        // The line must go out in one write; a short count fails the test instead of being
        // continued. The requests sent here are small enough for a pipe's buffer.
        ASSERT_EQ(::write(child_.fd(base::StdStream::input), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // The next line as JSON; null when none came in time or the output ended.
    Json readLine(std::chrono::milliseconds timeout = kGiveUp) {
        SteadyTime deadline = steadyNow() + timeout;
        while (true) {
            // The buffer comes before poll(), which knows nothing of bytes already read. If one
            // read brings "A\nB\nC", this call returns A, the next returns B without touching the
            // pipe, and C waits for its line break.
            if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return base::parseJson(line);
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyNow()).count();
            pollfd wait{child_.fd(base::StdStream::output), POLLIN, 0};
            // Time-out and poll error both give null. A closed pipe makes poll() return 1 as well,
            // and the read() below then gives 0, so the end of the output is noticed without
            // waiting out the deadline.
            if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) != 1) return Json();
            char chunk[65536];
            ssize_t count = ::read(wait.fd, chunk, sizeof chunk);
            if (count <= 0) return Json();
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // Closes standard input and returns the exit status.
    std::optional<int> finish() {
        // The end of its input is what tells the verb to finish, so the pipe is closed before the
        // wait.
        child_.close(base::StdStream::input);
        return waitForExit();
    }
    std::optional<int> waitForExit() {
        std::optional<base::ExitStatus> status = child_.waitFor(kGiveUp);
        // Empty when the wait ran out and also when the status carries no code, so comparing with
        // an expected code fails in both cases.
        return status ? status->code : std::nullopt;
    }

private:
    base::ChildProcess child_;
    std::string buffer_;
};

const Json& params(const Json& line) {
    // The result is a reference into line, which must outlive it; the static null gives lines
    // without params something lasting to refer to.
    static const Json none;
    const Json* value = line.find("params");
    return value ? *value : none;
}

Json terminalsOf(const Json& line) {
    const Json* result = line.find("result");
    const Json* terminals = result ? result->find("terminals") : nullptr;
    // Null means the line is no snapshot, whereas an empty array is a snapshot without terminals.
    // The test that waits for a server tells events from snapshots by this.
    return terminals ? *terminals : Json();
}

TEST(CoreEvents, ConnectGivesTheSnapshotThenEachEventInOrder) {
    CoreSession session;
    session.startServer();
    Json before = session.startTerminal(
        Json::object({{"name", "before"}, {"argv", Json::array({"/bin/sleep", "30"})}, {"labels", Json::object({{"vexo", "1"}})}}));

    ConnectProcess connect(session);
    connect.write(kSubscription);
    // Reading the answer here proves the subscription is in place, so every change made below must
    // arrive as an event.
    Json snapshot = connect.readLine();
    EXPECT_EQ(*snapshot.find("id"), Json(1));
    Json terminals = terminalsOf(snapshot);
    ASSERT_TRUE(terminals.asArray()) << snapshot.asObject();
    ASSERT_EQ(terminals.asArray()->size(), 1u);
    const Json& record = terminals.asArray()->front();
    // The program only sleeps, so these fields stay the same between the start and the snapshot.
    for (const char* key : {"address", "name", "state", "labels", "argv", "created_ms", "cwd"}) {
        EXPECT_EQ(*record.find(key), *before.find(key)) << key;
    }
    EXPECT_EQ(text(record, "state"), "live");

    CoreClient client = session.client();
    // A second subscriber lets the test see when an event has happened without taking lines from
    // the relay under test.
    client.call("events.subscribe");
    // The shell blocks in read until a line arrives, which holds its title back until the client's
    // own title is set. The cat that follows keeps the terminal alive until it is killed.
    Json agent = client.call("terminal.start",
                             Json::object({{"name", "agent"},
                                           {"argv", Json::array({"/bin/sh", "-c", "read line; printf '\\033]2;from-program\\007'; exec cat"})}}));
    std::string address = text(agent, "address");
    Json working = Json::object({{"state", "working"}, {"kind", "tool"}, {"msg", "Running tests"}, {"app", "claude"}});
    client.call("terminal.set", Json::object({{"terminal", "agent"}, {"status", working}}));
    client.call("terminal.set", Json::object({{"terminal", "agent"}, {"title", "by-client"}}));
    client.call("terminal.write", Json::object({{"terminal", "agent"}, {"text", "\n"}}));
    // The program's title comes when it gets round to it; the next change waits for it.
    Json event;
    // Skips the created, status and by-client title events. The type is compared first because
    // data is dereferenced next, and a removed event has none.
    while (!(event = nextEvent(client)).isNull() && !(text(event, "type") == "title" &&
                                                      text(*event.find("data"), "title") == "from-program")) {
    }
    ASSERT_FALSE(event.isNull());
    // Sent only now that the program's title has been seen; any earlier, the labels event could
    // overtake it.
    client.call("terminal.set", Json::object({{"terminal", "agent"}, {"labels", Json::object({{"vexo-agent", "claude"}})}}));
    EXPECT_EQ(session.run({"kill", "agent"}).status, 0);

    struct Expected {
        const char* type;
        Json data;
    };
    Json statusData;
    // A null data marks the steps whose contents are checked field by field below; the others must
    // match exactly.
    const Expected expected[] = {
        {"created", Json()},
        {"status", Json()},
        {"title", Json::object({{"title", "by-client"}})},
        {"title", Json::object({{"title", "from-program"}})},
        {"labels", Json::object({{"labels", Json::object({{"vexo-agent", "claude"}})}})},
        {"removed", Json()},
    };
    for (const Expected& step : expected) {
        SCOPED_TRACE(step.type);
        Json line = connect.readLine();
        EXPECT_EQ(text(line, "method"), "event");
        EXPECT_EQ(text(params(line), "type"), step.type);
        EXPECT_EQ(text(params(line), "terminal"), address);
        const Json* data = params(line).find("data");
        if (std::string_view(step.type) == "created") {
            ASSERT_TRUE(data);
            EXPECT_EQ(text(*data, "name"), "agent");
            EXPECT_EQ(text(*data, "state"), "live");
        } else if (std::string_view(step.type) == "status") {
            ASSERT_TRUE(data);
            EXPECT_EQ(*data->find("status"), working);
            ASSERT_TRUE(data->find("status_ms") && data->find("status_ms")->asInt64());
            // Equality is allowed, as the start and the status change can fall within the same
            // millisecond.
            EXPECT_GE(*data->find("status_ms")->asInt64(), *agent.find("created_ms")->asInt64());
        } else if (std::string_view(step.type) == "removed") {
            EXPECT_FALSE(data);
        } else {
            ASSERT_TRUE(data);
            EXPECT_EQ(*data, step.data);
        }
    }
    EXPECT_EQ(connect.finish(), 0);
}

TEST(CoreEvents, ConnectAnswersWithoutAServerAndWaitsForOne) {
    CoreSession session;
    ConnectProcess connect(session);
    connect.write(kSubscription);
    Json empty = connect.readLine();
    EXPECT_EQ(*empty.find("id"), Json(1));
    EXPECT_EQ(terminalsOf(empty), Json::array());
    EXPECT_EQ(*empty.find("result")->find("running"), Json(false)) << "told apart from a server's snapshot";
    // Only the subscription is answered while no server runs; any other request, such as this one,
    // is expected to be refused at once instead of being held.
    connect.write(R"({"jsonrpc":"2.0","id":2,"method":"terminal.list"})");
    Json refused = connect.readLine();
    EXPECT_EQ(text(*refused.find("error"), "kind"), "not-running");

    VerbRun started = session.run({"start", R"({"name":"late","argv":["/bin/sleep","30"]})"});
    ASSERT_EQ(started.status, 0) << started.output;
    // The relay reaches the server before or after the terminal exists: either way the terminal
    // arrives, in the server's snapshot or as an event.
    bool seen = false;
    // Two orders are accepted: a snapshot that already lists "late", or one without it followed by
    // a created event. In the second case the snapshot leaves seen false and the loop reads on; a
    // null line ends it as a failure.
    for (Json line; !seen && !(line = connect.readLine()).isNull();) {
        Json terminals = terminalsOf(line);
        if (terminals.asArray()) {
            EXPECT_FALSE(line.find("result")->find("running"));
            for (const Json& record : *terminals.asArray()) seen = seen || text(record, "name") == "late";
        } else {
            seen = text(params(line), "type") == "created";
        }
    }
    EXPECT_TRUE(seen);

    // The relay ends with the server it was connected to.
    session.client().call("server.stop");
    // Standard input stays open here, so the exit can only come from the lost server. It is told
    // apart by status 1, where closing the input gives 0.
    EXPECT_EQ(connect.waitForExit(), 1);
}

TEST(CoreEvents, ASubscriberThatFallsBehindIsToldItMissedEvents) {
    CoreSession session;
    session.startServer();
    CoreClient slow = session.client();
    slow.call("events.subscribe");
    CoreClient client = session.client();
    client.call("terminal.start", Json::object({{"name", "busy"}, {"argv", Json::array({"/bin/sleep", "30"})}}));
    // Far more than the server keeps for one client, while the slow one reads nothing.
    std::string update = R"({"jsonrpc":"2.0","id":0,"method":"terminal.set","params":{"terminal":"busy","status":)"
                         R"({"state":"working","msg":")" + std::string(256 * 1024, 'x') + "\"}}}";
    // 24 updates of 256 KiB make about 6 MiB of status events for the slow subscriber.
    constexpr int kUpdates = 24;
    for (int i = 0; i < kUpdates; ++i) {
        client.sendLine(update);
        // Each reply is read before the next update, so this client does not fall behind itself.
        ASSERT_TRUE(client.readLine(kGiveUp));
    }

    int received = 0;
    Json event;
    while (!(event = nextEvent(slow)).isNull() && text(event, "type") != "missed") ++received;
    ASSERT_EQ(text(event, "type"), "missed");
    EXPECT_FALSE(event.find("terminal"));
    // Full delivery would be 25 events, one created and 24 status; anything less shows that some
    // were dropped before "missed".
    EXPECT_LT(received, kUpdates + 1);

    // The subscription has ended: later changes no longer reach it.
    client.call("terminal.set", Json::object({{"terminal", "busy"}, {"status", "idle"}}));
    // A round trip on the same connection: an event sent for the change above would have arrived
    // ahead of this reply, so a wait of 0 ms is enough afterwards.
    slow.call("server.status");
    EXPECT_FALSE(slow.nextNotice(0ms));
    // Subscribing again starts afresh with a snapshot.
    Json snapshot = slow.call("events.subscribe");
    EXPECT_EQ(*snapshot.find("terminals")->asArray()->front().find("status"), Json("idle"));
}

TEST(CoreEvents, AnOverlongRequestLineIsDroppedAndTheConnectionGoesOn) {
    CoreSession session;
    session.startServer();
    CoreClient client = session.client();
    // The padding alone is 16 bytes over 16 MiB. It goes out through sendLine() because no reply
    // to it is awaited.
    client.sendLine(R"({"jsonrpc":"2.0","id":7,"method":"server.status","params":{"pad":")" +
                    std::string((16u << 20) + 16, 'x') + "\"}}");
    // The reply shows that the connection survived, and also that the server has got past the long
    // line, so its log entry can be looked for now.
    Json status = client.call("server.status");
    EXPECT_TRUE(status.find("pid"));
    std::string logged = vexo::testing::fileContents(session.paths().log);
    EXPECT_NE(logged.find("dropped a request line"), std::string::npos) << logged;
}

}  // namespace
}  // namespace vexo::core::testing
