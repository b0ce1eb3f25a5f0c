// The HTTP client's transfers: a body read from a file, the idle limit against the whole-transfer
// limit, and the bare HEAD that may go over plain http to any host.

#include "Kit/HTTP.h"

#include "TestSupport/LoopbackServer.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace vexo {
namespace {

TEST(HTTPTransfer, ABodyFileIsSentWholeWithItsLengthAndAMissingOneSendsNothing) {
    testing::ScratchFolder scratch;
    testing::LoopbackServer server;
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    std::filesystem::path file = scratch.path() / "body.bin";
    std::ofstream(file, std::ios::binary) << bytes;

    for (std::string method : {"POST", "PUT"}) {
        HTTPRequest request{method, URL(server.origin() + "/up"), {{"Content-Type", "application/gzip"}}};
        request.bodyFile = file.string();
        EXPECT_EQ(sendHTTPBlocking(request).response.statusCode, 200);
        auto got = server.received().back();
        EXPECT_EQ(got.method, method);
        EXPECT_TRUE(got.hasHeader("Content-Length: " + std::to_string(bytes.size())));
        EXPECT_TRUE(got.body == bytes) << method;
    }

    std::size_t before = server.received().size();
    for (std::filesystem::path bad : {scratch.path() / "missing.bin", scratch.path()}) {
        HTTPRequest request{"POST", URL(server.origin() + "/up")};
        request.bodyFile = bad.string();
        try {
            sendHTTPBlocking(request);
            ADD_FAILURE() << bad;
        } catch (const HTTPError& error) {
            EXPECT_EQ(error.kind(), HTTPError::Kind::refused) << bad;
        }
    }
    EXPECT_EQ(server.received().size(), before);
}

TEST(HTTPTransfer, TheIdleLimitLetsASlowSteadyAnswerFinishAndEndsAStalledOne) {
    testing::LoopbackServer server;
    std::string body(40, 'x');
    struct Case {
        const char* name;
        std::optional<double> idle;
        testing::LoopbackServer::Answer answer;
        bool answered;
    };
    // The trickling body takes about two and a half seconds, a byte every 60 ms.
    testing::LoopbackServer::Answer trickle{200, body, "text/plain", std::chrono::milliseconds(60)};
    testing::LoopbackServer::Answer stall{200, body, "text/plain", {}, true};
    for (const Case& c : {Case{"idle limit, trickle", 1.0, trickle, true},
                          Case{"whole-transfer limit", std::nullopt, trickle, false},
                          Case{"idle limit, stall", 1.0, stall, false}}) {
        SCOPED_TRACE(c.name);
        server.answer(c.answer);
        HTTPRequest request{"GET", URL(server.origin() + "/slow")};
        request.timeout = 1;
        request.idleTimeout = c.idle;
        try {
            HTTPAnswer answer = sendHTTPBlocking(request);
            EXPECT_TRUE(c.answered);
            EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), body);
        } catch (const HTTPError& error) {
            EXPECT_FALSE(c.answered) << error.what();
            EXPECT_EQ(error.kind(), HTTPError::Kind::transport);
        }
    }
}

TEST(HTTPTransfer, OnlyAGetOrHeadThatCarriesNothingGoesOverPlainHttpToAnotherHost) {
    struct Case {
        HTTPRequest request;
        bool sendable;
    };
    auto head = [](std::string url) { return HTTPRequest{"HEAD", URL(std::move(url))}; };
    HTTPRequest withHeader = head("http://site.test/");
    withHeader.headers = {{"Authorization", "Bearer t"}};
    HTTPRequest withBody = head("http://site.test/");
    withBody.body = Data{1};
    HTTPRequest withFile = head("http://site.test/");
    withFile.bodyFile = "/dev/null";
    for (const Case& c : {Case{head("http://site.test/"), true}, Case{head("http://203.0.113.9:8080/a?b"), true},
                          Case{head("https://site.test/"), true}, Case{HTTPRequest{"GET", URL("http://site.test/")}, true},
                          Case{HTTPRequest{"POST", URL("http://site.test/")}, false},
                          Case{HTTPRequest{"GET", URL("http://site.test/"), {{"Cookie", "a=b"}}}, false},
                          Case{withHeader, false}, Case{withBody, false}, Case{withFile, false},
                          Case{head("http://user:pw@site.test/"), false}, Case{head("http://user@site.test/"), false},
                          Case{head("ftp://site.test/"), false}, Case{head("file:///etc/passwd"), false}}) {
        SCOPED_TRACE(c.request.method + " " + c.request.url.string());
        if (c.sendable) EXPECT_NO_THROW(checkSendableRequest(c.request));
        else EXPECT_THROW(checkSendableRequest(c.request), HTTPError);
    }
}

}  // namespace
}  // namespace vexo
