// Decoding JSON-RPC requests for routing, and the answers the engine builds.

#include "Wire/RPC.h"

#include <gtest/gtest.h>

namespace vexo::wire {
namespace {

TEST(RPCRequest, Decoding) {
    const RPCRequest ping = RPCRequest::decode(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
    EXPECT_EQ(ping.id, JSON(7));
    EXPECT_EQ(ping.method, "ping");
    EXPECT_FALSE(ping.params);

    const RPCRequest call = RPCRequest::decode(R"({"id":"a-1","method":"tools/call","params":{"name":"x"},"extra":1})");
    EXPECT_EQ(call.id, JSON("a-1"));
    EXPECT_EQ(call.params, JSON::object({{"name", "x"}}));

    const RPCRequest notification = RPCRequest::decode(R"({"id":null,"method":null,"params":null})");
    EXPECT_EQ(notification, RPCRequest{});

    struct Bad {
        std::string_view body;
        std::int64_t code;
    };
    for (const Bad& bad : {Bad{"", -32700}, Bad{"not json", -32700}, Bad{"[{\"id\":1,\"method\":\"ping\"}]", -32600},
                           Bad{"{\"id\":1,\"method\":5}", -32600}, Bad{"\"x\"", -32600}}) {
        SCOPED_TRACE(bad.body);
        try {
            RPCRequest::decode(bad.body);
            ADD_FAILURE() << "decoded";
        } catch (const RPCDecodeError& error) {
            EXPECT_EQ(error.code, bad.code);
        }
    }
}

TEST(RPCRequest, IdsGoBackExactlyAsSent) {
    for (std::string_view id : {"9007199254740993", "12345678901234567890", "-9223372036854775808", "-0", "0", "1.5",
                                "1.50", "1e2", "-0.0", "1e308", "\"x\"", "\"\""}) {
        SCOPED_TRACE(id);
        // Decoys: an "id" inside params, the key written with an escape, a later duplicate wins.
        const std::string body = std::string(R"({"params":{"id":3,"s":"\"id\":4"},"\u0069d":2,"method":"ping","id": )") +
                                 std::string(id) + " }";
        const RPCRequest request = RPCRequest::decode(body);
        ASSERT_TRUE(request.id);
        EXPECT_EQ(RPC::result(*request.id, JSON()).data(), R"({"id":)" + std::string(id) + R"(,"jsonrpc":"2.0","result":null})");
    }
    EXPECT_EQ(*RPCRequest::decode(R"({"id":-0})").id, JSON(0));  // equal by value all the same
    EXPECT_EQ(RPCRequest::decode(R"({"id":1e2})").id->asInt(), 100);
}

// JSON-RPC ids are strings and numbers: anything else, and a number no double holds, could not be
// answered as it was sent.
TEST(RPCRequest, IdsThatAreNoIdsAreInvalidRequests) {
    for (std::string_view id : {"true", "false", "[1]", "{}", "1e400", "-1e400", "1e309"}) {
        SCOPED_TRACE(id);
        try {
            RPCRequest::decode(R"({"method":"ping","id":)" + std::string(id) + "}");
            ADD_FAILURE() << "decoded";
        } catch (const RPCDecodeError& error) {
            EXPECT_EQ(error.code, -32600);
            EXPECT_STREQ(error.what(), "invalid request: the id must be a string or a number");
        }
    }
    // A number too large for a double elsewhere in the request is kept as it was written.
    const RPCRequest request = RPCRequest::decode(R"({"method":"tools/call","id":1,"params":{"x":1e400}})");
    EXPECT_EQ(request.params->data(), R"({"x":1e400})");
}

TEST(RPC, Answers) {
    EXPECT_EQ(RPC::result(JSON::decode("7"), JSON::object()).data(), R"({"id":7,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(RPC::error("x", -32601, "method not found: nope").data(),
              R"({"error":{"code":-32601,"message":"method not found: nope"},"id":"x","jsonrpc":"2.0"})");
    EXPECT_EQ(RPC::text(3, "ok", false).data(),
              R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"ok","type":"text"}],"isError":false}})");
    EXPECT_EQ(RPC::text(3, "no", true)["result"]->operator[]("isError")->asBool(), true);
}

}  // namespace
}  // namespace vexo::wire
