// The JSON lines of the application control protocol.

#include "Wire/Control.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexo::wire {
namespace {

TEST(Control, EncodesPresentFieldsOnly) {
    const Control hello{.op = Control::Op::hello, .protocol = 2, .pid = 41, .core = "vexo-dev", .mcpPort = 5123};
    EXPECT_EQ(*hello.encode(), R"({"op":"hello","protocol":2,"pid":41,"core":"vexo-dev","mcpPort":5123})");
    // The expected text is a raw string, so its `\n` is a backslash and an n: the real line feed
    // in `body` must leave as an escape, or one message would span two lines. `queued` is false
    // yet still written, because presence decides, not truth.
    const Control mcp{.op = Control::Op::mcp, .id = 3, .session = "s/1", .body = "{\"a\":\"\n\"}", .queued = false};
    EXPECT_EQ(*mcp.encode(), R"({"op":"mcp","id":3,"session":"s\/1","body":"{\"a\":\"\n\"}","queued":false})");
    EXPECT_EQ(Control::decode(*mcp.encode()), mcp);
    const Control reply{.op = Control::Op::mcpReply, .id = 1};
    EXPECT_EQ(*reply.encode(), R"({"op":"mcp-reply","id":1})");
    // NaN has no JSON form, so the whole encoding gives nothing instead of a partial line.
    const Control bad{.op = Control::Op::hello, .initialize = JSON::object({{"x", std::nan("")}})};
    EXPECT_FALSE(bad.encode());
}

TEST(Control, DecodesStrictly) {
    const Control hello = Control::decode(
        R"({"op":"hello","protocol":2,"pid":42,"tools":[{"name":"t"}],"initialize":"text","status":null,"x":1})"
        "\r");
    EXPECT_EQ(hello.op, Control::Op::hello);
    EXPECT_EQ(hello.protocol, 2);
    EXPECT_EQ(hello.pid, 42);
    EXPECT_EQ(hello.tools, JSON::Array{JSON::object({{"name", "t"}})});
    EXPECT_EQ(hello.initialize, JSON("text"));
    EXPECT_FALSE(hello.status);
    // A number with a zero fraction counts as an integer; 1.5 in the list below does not.
    EXPECT_EQ(Control::decode(R"({"op":"mcp-reply","id":1.0})").id, 1);

    // Each entry has one fault. 1e30 is a whole number but far beyond 64 bits, so it must be
    // refused, not wrapped.
    for (std::string_view bad : {
             "", R"({"op":"bye"})", R"({"pid":1})", R"({"op":"hello","pid":"42"})", R"({"op":"mcp-reply","id":1.5})",
             R"({"op":"tools","tools":{}})", R"({"op":"mcp-reply","body":3})", R"({"op":"mcp","queued":1})",
             R"(["hello"])", R"({"op":"hello","pid":1e30})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Control::decode(bad), ControlDecodeError);
    }
}

}  // namespace
}  // namespace vexo::wire
