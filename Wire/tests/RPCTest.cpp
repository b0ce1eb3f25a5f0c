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

    for (std::string_view bad : {"", "[{\"id\":1,\"method\":\"ping\"}]", "{\"id\":1,\"method\":5}", "not json", "\"x\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(RPCRequest::decode(bad), RPCDecodeError);
    }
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
