// The web front's server: only requests with the run's token, a loopback Host and the front's own
// Origin are served, over HTTP and on the WebSocket upgrade, and the refusals are logged without
// the token; the page's answers carry the security policy; a page that falls behind loses what
// waited for it and gets a full drawing once it has caught up.

#include "FrontClient.h"

#include "Front/FrontAccess.h"
#include "Front/FrontServer.h"

#include "Runtime/MainLoop.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo::host {
namespace {

using testing::FrontClient;
using testing::httpGet;

const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class FrontServerTest : public ::testing::Test {
protected:
    FrontServerTest() {
        FrontServer::Handlers handlers;
        handlers.opened = [this](FrontServer::ConnectionID id, std::string window) { opened[id] = window; };
        handlers.received = [this](FrontServer::ConnectionID, std::string text) { received.push_back(text); };
        handlers.behind = [this](FrontServer::ConnectionID id) { behind.push_back(id); };
        handlers.log = [this](const std::string& event, const std::string& message) { logged.push_back(event + " " + message); };
        FrontServer::Options options;
        options.queueLimit = 2 << 20;
        server.emplace(loop, FrontAccess(token), std::move(handlers), options);
        port = server->port();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    rt::MainLoop loop;
    std::optional<FrontServer> server;
    std::uint16_t port = 0;
    std::map<FrontServer::ConnectionID, std::string> opened;
    std::vector<std::string> received;
    std::vector<FrontServer::ConnectionID> behind;
    std::vector<std::string> logged;
};

TEST_F(FrontServerTest, OnlyRequestsWithTheTokenALoopbackHostAndTheOwnOriginAreServed) {
    struct Case {
        std::string what;
        std::string target;
        std::string host;
        std::optional<std::string> origin;
        int status;
    };
    const std::string p = std::to_string(port);
    const std::vector<Case> cases{
        {"the page", "/?token=" + token, "127.0.0.1:" + p, std::nullopt, 200},
        {"by the name localhost", "/?token=" + token, "localhost:" + p, "http://localhost:" + p, 200},
        {"another window's page", "/window/other?token=" + token, "127.0.0.1:" + p, std::nullopt, 200},
        {"the script", "/front.js?token=" + token, "127.0.0.1:" + p, "http://127.0.0.1:" + p, 200},
        {"a part of the script", "/front-text.js?token=" + token, "127.0.0.1:" + p, "http://127.0.0.1:" + p, 200},
        {"the style sheet", "/front.css?token=" + token, "127.0.0.1:" + p, "http://127.0.0.1:" + p, 200},
        {"nothing there", "/secrets?token=" + token, "127.0.0.1:" + p, std::nullopt, 404},
        {"no token", "/", "127.0.0.1:" + p, std::nullopt, 403},
        {"a wrong token", "/?token=" + token.substr(1) + "0", "127.0.0.1:" + p, std::nullopt, 403},
        {"a longer token", "/?token=" + token + "0", "127.0.0.1:" + p, std::nullopt, 403},
        {"another host name", "/?token=" + token, "attacker.example:" + p, std::nullopt, 403},
        {"another port", "/?token=" + token, "127.0.0.1:1", std::nullopt, 403},
        {"another origin", "/?token=" + token, "127.0.0.1:" + p, "http://attacker.example", 403},
        {"the origin of another port", "/front.js?token=" + token, "127.0.0.1:" + p, "http://127.0.0.1:1", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::HttpAnswer answer = httpGet(port, c.target, c.host, c.origin);
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 200) {
            EXPECT_NE(answer.head.find("Content-Security-Policy: default-src 'none'; script-src 'self';"), std::string::npos);
            EXPECT_NE(answer.head.find("X-Content-Type-Options: nosniff"), std::string::npos);
        }
    }
    loop.runUntil([&] { return logged.size() >= 7; });
    ASSERT_EQ(logged.size(), 7u);
    for (const std::string& line : logged) {
        EXPECT_TRUE(line.starts_with("front.refused GET /")) << line;
        EXPECT_EQ(line.find(token.substr(0, 16)), std::string::npos) << line;
    }
}

// The page's scripts, each at its own path and named by the shell page in the order they run: the
// shared namespace first, the script that starts the page last. Each is strict on its own, as none
// is any longer read after another's first line, and needs the token as the page does.
TEST_F(FrontServerTest, ThePageNamesEachOfItsScriptsAndEachIsServedOnItsOwn) {
    const testing::HttpAnswer page = httpGet(port, "/?token=" + token, host());
    ASSERT_EQ(page.status, 200);
    std::vector<std::string> scripts;
    const std::string tag = "<script src=\"";
    for (std::size_t at = page.body.find(tag); at != std::string::npos; at = page.body.find(tag, at + 1)) {
        const std::size_t start = at + tag.size();
        scripts.push_back(page.body.substr(start, page.body.find('"', start) - start));
    }
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_EQ(scripts.front(), "/front-state.js?token=" + token);
    EXPECT_EQ(scripts.back(), "/front.js?token=" + token);
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        const testing::HttpAnswer answer = httpGet(port, script, host(), origin());
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.head.find("Content-Type: text/javascript; charset=utf-8"), std::string::npos);
        EXPECT_NE(answer.head.find("Content-Security-Policy: default-src 'none'; script-src 'self';"), std::string::npos);
        EXPECT_NE(answer.body.find("\n'use strict';\n"), std::string::npos);
        EXPECT_EQ(httpGet(port, script.substr(0, script.find('?')), host(), origin()).status, 403);
    }
}

TEST_F(FrontServerTest, TheWebSocketOpensOnlyWithTheTokenAndTheOwnOrigin) {
    struct Case {
        std::string what;
        std::string target;
        std::optional<std::string> origin;
        int status;
    };
    const std::vector<Case> cases{
        {"no token", "/ws?window=vexo.main", origin(), 403},
        {"a wrong token", "/ws?window=vexo.main&token=" + token.substr(2), origin(), 403},
        {"another origin", "/ws?window=vexo.main&token=" + token, std::string("http://attacker.example"), 403},
        {"no origin", "/ws?window=vexo.main&token=" + token, std::nullopt, 403},
        {"the page's own", "/ws?window=vexo.main&token=" + token, origin(), 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status == 101) {
            FrontClient client;
            EXPECT_EQ(client.open(port, c.target, host(), c.origin), 101);
        } else {
            EXPECT_EQ(httpGet(port, c.target, host(), c.origin, true).status, c.status);
        }
    }
    ASSERT_TRUE(loop.runUntil([&] { return !opened.empty(); }));
    opened.clear();
    FrontClient client;
    ASSERT_EQ(client.open(port, "/ws?window=the%20board&token=" + token, host(), origin()), 101);
    ASSERT_TRUE(loop.runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.begin()->second, "the board");
    client.send("{\"t\":\"hover\"}");
    ASSERT_TRUE(loop.runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), "{\"t\":\"hover\"}");
}

// 32 messages of half a mebibyte for a page that reads nothing, with room for two mebibytes: what does not fit
// is dropped, and once the page has read what was on its way it hears it is behind, and the full
// drawing sent then arrives last. How many of the first messages were on their way when the queue
// overflowed depends on when the server's thread ran; they arrive whole and in order, the rest never.
TEST_F(FrontServerTest, APageThatFallsBehindIsDrawnWholeInsteadOfBufferedWithoutLimit) {
    FrontClient client;
    client.pause();
    ASSERT_EQ(client.open(port, "/ws?token=" + token, host(), origin()), 101);
    ASSERT_TRUE(loop.runUntil([&] { return !opened.empty(); }));
    const FrontServer::ConnectionID id = opened.begin()->first;
    auto big = [](int i) { return std::to_string(i) + std::string(1 << 19, 'x'); };
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(server->send(id, big(i)));
    client.resume();
    ASSERT_TRUE(loop.runUntil([&] { return !behind.empty(); }, vexo::testing::kGiveUp));
    EXPECT_EQ(behind, std::vector<FrontServer::ConnectionID>{id});
    EXPECT_TRUE(server->send(id, "dropped while behind"));
    EXPECT_TRUE(server->sendPage(id, "the whole page"));
    EXPECT_TRUE(server->send(id, "after the page"));
    ASSERT_TRUE(testing::eventually(loop, [&] {
        auto messages = client.received();
        return !messages.empty() && messages.back() == "after the page";
    }));
    std::vector<std::string> messages = client.received();
    ASSERT_GE(messages.size(), 2u);
    const std::size_t before = messages.size() - 2;
    EXPECT_EQ(messages[before], "the whole page");
    EXPECT_LT(before, 32u) << "what did not fit was dropped";
    for (std::size_t i = 0; i < before; ++i) EXPECT_TRUE(messages[i] == big(static_cast<int>(i))) << "message " << i;
}

// Frames of streaming views for a page that reads nothing: of each slot only the latest waits, the
// text keeps its order, and no resynchronisation is needed.
TEST_F(FrontServerTest, OnlyTheLatestFrameOfEachSlotWaitsForASlowPage) {
    FrontClient client;
    client.pause();
    ASSERT_EQ(client.open(port, "/ws?token=" + token, host(), origin()), 101);
    ASSERT_TRUE(loop.runUntil([&] { return !opened.empty(); }));
    const FrontServer::ConnectionID id = opened.begin()->first;
    const std::string big(1 << 19, 'x');
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(server->sendFrame(id, 1, big + "one " + std::to_string(i)));
        EXPECT_TRUE(server->sendFrame(id, 2, "two " + std::to_string(i)));
    }
    EXPECT_TRUE(server->send(id, "text"));
    EXPECT_FALSE(server->sendFrame(id, 0, "no slot"));
    client.resume();
    ASSERT_TRUE(testing::eventually(loop, [&] {
        auto frames = client.frames();
        return std::find(frames.begin(), frames.end(), "two 39") != frames.end() &&
               std::any_of(frames.begin(), frames.end(), [&](const std::string& frame) { return frame == big + "one 39"; });
    }));
    ASSERT_TRUE(testing::eventually(loop, [&] { return client.received() == std::vector<std::string>{"text"}; }));
    EXPECT_LT(client.frames().size(), 40u);  // of the 80 sent
    EXPECT_TRUE(behind.empty());
}

}  // namespace
}  // namespace vexo::host
