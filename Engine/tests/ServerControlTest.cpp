// The control connection's lines: the hello reply, splitting, bad lines, over-long lines.

#include "ServerFixture.h"

#include <sys/socket.h>
#include <unistd.h>

namespace vexo::engine {
namespace {

using wire::JSON;

using ServerControl = ServerFixture;

TEST_F(ServerControl, HelloReply) {
    auto app = connectApp();
    sendAll(*app, R"({"op":"hello","protocol":2,"pid":42,"tools":[]})" "\n");
    auto reply = nextLine(*app);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, JSON::object({{"op", "hello"},
                                    {"protocol", 2},
                                    {"pid", ::getpid()},
                                    {"binary", "12-34.5"},
                                    {"core", home().core()},
                                    {"mcpPort", server->httpPort()}}));
    EXPECT_EQ(core->checks, 2);  // at start and on the hello
}

TEST_F(ServerControl, LinesAreSplitWhereverTheyArrive) {
    auto app = connectApp();
    // Two messages in one read, then one message in three reads with a carriage return.
    sendAll(*app, R"({"op":"hello"})" "\n" R"({"op":"tools","tools":[{"name":"a"}]})" "\n");
    ASSERT_TRUE(pumpUntil([&] { return logged("app.tools").size() == 1; }));
    for (std::string_view piece : {R"({"op":"to)", R"(ols","tools":[])", "}\r\n"}) {
        sendAll(*app, piece);
        pass();
    }
    ASSERT_TRUE(pumpUntil([&] { return logged("app.tools").size() == 2; }));
    EXPECT_EQ(*logged("app.tools")[1]["tools"], JSON(0));
    EXPECT_EQ(logged("app.hello").size(), 1u);
}

TEST_F(ServerControl, BadLinesAreSkippedAndTheConnectionStays) {
    auto app = connectApp();
    sendAll(*app, "\n{\"op\":\"bye\"}\n{\"op\":\"hello\",\"pid\":\"42\"}\nnot json\n" R"({"op":"hello","pid":7})" "\n");
    auto reply = nextLine(*app);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*(*reply)["op"], JSON("hello"));
    const auto hellos = logged("app.hello");
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(*hellos[0]["app_pid"], JSON(7));
    EXPECT_TRUE(hellos[0]["protocol"]->isNull());
    EXPECT_FALSE(app->closed);
}

TEST_F(ServerControl, OverLongLineClosesTheConnection) {
    auto app = helloApp();
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 16; ++i) sendAll(*app, chunk);
    for (int i = 0; i < 20; ++i) pass();
    EXPECT_FALSE(app->closed);  // 16 MiB is still allowed
    // The engine closes the connection while the next megabyte is still arriving.
    std::size_t sent = 0;
    ASSERT_TRUE(pumpUntil([&] {
        const ssize_t n = ::send(app->fd, chunk.data() + sent, chunk.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<std::size_t>(n);
        return app->closed;
    }));
    EXPECT_EQ(logged("app.disconnect").size(), 1u);
}

}  // namespace
}  // namespace vexo::engine
