#pragma once

// An engine server run in-process on a temporary home, on the manual clock, with an application
// and agents as real socket peers: the unix socket for the application, HTTP on 127.0.0.1 for
// agents. The test thread drives the loop pass by pass, so every peer is non-blocking.

#include "Log.h"
#include "Server/Server.h"

#include "Wire/JSON.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::engine {

// One socket peer of the engine: what it received, and whether the engine closed it.
struct Peer {
    explicit Peer(int fd) : fd(fd) {}
    ~Peer();
    int fd;
    std::string in;
    bool closed = false;

    // Reads whatever is waiting without blocking.
    void read();
};

struct Response {
    std::string status;                          // "200 OK"
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    wire::JSON json() const { return wire::JSON::decode(body); }
};

// Splits a complete HTTP response.
Response parseResponse(const std::string& raw);

class FakeCore final : public CoreSupervisor {
public:
    std::optional<pid_t> ensure() override {
        ++checks;
        if (answers.empty()) return std::nullopt;
        auto next = answers.front();
        if (answers.size() > 1) answers.pop_front();
        return next;
    }
    void startReaper() override {}

    std::deque<std::optional<pid_t>> answers;
    int checks = 0;
};

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    wire::EngineHome home() const;
    Server::Options options();
    // Makes the server; fails the test when it does not start.
    void start();

    // One pass of the loop, then every peer reads what came.
    void pass();
    // Passes until `done` holds; false after `limit` passes.
    bool pumpUntil(const std::function<bool()>& done, int limit = 400);

    std::shared_ptr<Peer> connectApp();
    std::shared_ptr<Peer> connectAgent();
    // Writes everything, serving the loop whenever the socket is full.
    void sendAll(Peer& peer, std::string_view bytes);
    void sendLine(Peer& app, const wire::JSON& message);
    // The next complete line the application received, decoded; nothing when none arrives.
    std::optional<wire::JSON> nextLine(Peer& app);
    // The application's hello, with the engine's reply consumed.
    std::shared_ptr<Peer> helloApp(wire::JSON::Object fields = {});

    // A request as an agent sends it: on the agents' paths that name a session (mcp/<session>,
    // load/hook/<session>) it carries that session's key, unless `extraHeaders` give one.
    std::string request(std::string_view method, std::string_view path, std::string_view body = {},
                        std::string_view extraHeaders = {}) const;
    // The session an agents' path names, whose key a request on it carries.
    static std::optional<std::string> keyedSession(std::string_view path);
    // The session's key, made in the engine home when it has none, as the application makes it.
    std::string keyFor(const std::string& session) const;
    std::string rpc(std::string_view method, const wire::JSON& id, std::optional<wire::JSON> params = {}) const;
    // Sends the request on a new agent connection and waits for the engine to close it.
    Response call(const std::string& raw);
    Response post(const std::string& body, std::string_view path = "/mcp/s1") {
        return call(request("POST", path, body));
    }

    // Opens one connection per request all at once, sends each request as soon as its connection
    // is up, and serves the loop (calling `between` after each pass) until the engine has closed
    // every connection, at most `limit` of real time. A connection that never got through
    // gives an empty response.
    std::vector<Response> burst(const std::vector<std::string>& requests, const std::function<void()>& between = {},
                                std::chrono::seconds limit = std::chrono::seconds(60));

    // Every logged record with this event name, in order.
    std::vector<wire::JSON> logged(std::string_view event);

    // Set before SetUp to change them: the log's limits and the server's log throttle.
    wire::JSONLog::Limits logLimits;
    std::chrono::milliseconds logThrottle{10000};

    // In /tmp: the application's unix socket lies in it.
    vexo::testing::ScratchFolder folder{vexo::testing::ScratchPlace::sockets};
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    wire::MachineLoad sample;
    std::shared_ptr<Load> load;
    std::unique_ptr<Server> server;
    std::vector<std::weak_ptr<Peer>> peers;
};

}  // namespace vexo::engine
