// The engine under load: a burst of connections well over the cap, every one answered, and a
// runaway agent whose calls leave a log of bounded size.

#include "ServerFixture.h"

#include "TestSupport/GiveUp.h"

#include "Wire/RPC.h"

#include <fstream>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using wire::JSON;

// Each response is an answer of its own call or a refusal that says why, never nothing.
void expectAnsweredOrRefused(const std::vector<Response>& responses, std::size_t& answered, std::size_t& refused) {
    for (std::size_t i = 0; i < responses.size(); ++i) {
        const Response& response = responses[i];
        if (response.status == "200 OK") {
            ++answered;
            EXPECT_EQ(*response.json()["id"], JSON(i)) << i;
        } else {
            ++refused;
            EXPECT_EQ(response.status, "503 Service Unavailable") << i;
            EXPECT_EQ(*response.json()["error"]->operator[]("code"), JSON(-32000)) << i;
        }
    }
}

using ServerUnderLoad = ServerFixture;

TEST_F(ServerUnderLoad, TwoHundredConnectionsAtOnceAreAllAnswered) {
    std::vector<std::string> requests;
    for (int i = 0; i < 200; ++i) requests.push_back(request("POST", "/mcp/s1", rpc("ping", i)));
    std::size_t answered = 0, refused = 0;
    expectAnsweredOrRefused(burst(requests), answered, refused);
    EXPECT_EQ(answered + refused, 200u);
    EXPECT_GT(answered, 64u);  // answered at once, so they make room for the next ones

    // Relayed, the calls wait for the application and hold their places meanwhile.
    auto app = helloApp();
    const auto reply = [&] {
        for (std::size_t end; (end = app->in.find('\n')) != std::string::npos;) {
            const JSON call = JSON::decode(std::string_view(app->in).substr(0, end));
            app->in.erase(0, end + 1);
            const JSON id = *wire::RPCRequest::decode(*call["body"]->asString()).id;
            sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", *call["id"]}, {"body", wire::RPC::result(id, JSON::object()).data()}}));
        }
    };
    answered = refused = 0;
    expectAnsweredOrRefused(burst(requests, reply), answered, refused);
    EXPECT_EQ(answered + refused, 200u);
    EXPECT_GE(answered, 64u);
}

class RunawayAgent : public ServerFixture {
protected:
    void SetUp() override {
        logLimits.fileBytes = 8 * 1024;
        logThrottle = 10ms;
        ServerFixture::SetUp();
    }
};

TEST_F(RunawayAgent, TwentyThousandOfflineCallsLeaveABoundedLog) {
    const std::string call = request("POST", "/mcp/s1", rpc("tools/call", 1, JSON::object({{"name", "ask"}})));
    const std::vector<std::string> batch(10, call);
    for (int round = 0; round < 2000; ++round) {
        for (const Response& response : burst(batch)) ASSERT_EQ(response.status, "200 OK");
        clock->advance(1ms);
    }
    ASSERT_TRUE(Log::flush(vexo::testing::kGiveUp));

    // The file and the two kept beside it, each within the limit; older lines are gone.
    std::size_t lines = 0, counted = 0;
    for (const std::string name : {"engine.jsonl", "engine.jsonl.1", "engine.jsonl.2"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(folder / name));
        EXPECT_LE(std::filesystem::file_size(folder / name), logLimits.fileBytes);
        std::ifstream in(folder / name);
        for (std::string line; std::getline(in, line);) {
            const JSON record = JSON::decode(line);
            if (*record["event"] != JSON("mcp.offline")) continue;
            ++lines;
            // One line per 11 ms of calls: 11 rounds of 10, one written and 109 counted.
            if (record["suppressed"]) {
                EXPECT_EQ(*record["suppressed"], JSON(109));
                ++counted;
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "engine.jsonl.3"));
    EXPECT_GT(lines, 100u);
    EXPECT_GE(counted + 1, lines);
    EXPECT_EQ(Log::log().dropped(), 0u);
}

}  // namespace
}  // namespace vexo::engine
