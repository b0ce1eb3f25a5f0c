// Tests of fake-gh against a loopback service: what it sends for each command line, and what it
// prints and exits with for each answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Process.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/ScratchFolder.h"

namespace {

using vexo::testing::LoopbackServer;
namespace base = vexo::base;

// Runs the fake tool as a real child process against a loopback service and checks both ends: the
// exit status and output of the process, and the requests the service recorded. A test first gives
// the service its answers, then calls this helper, then reads what was received. The helper copies
// the inherited environment and sets only FAKE_GH_SERVICE in it, so the child finds the service at
// whatever port it got. The input becomes the child's standard input, and a run is given at most
// 20 seconds.
base::RunResult gh(const LoopbackServer& service, std::vector<std::string> arguments, std::string input = {}) {
    base::Environment environment = base::inheritedEnvironment();
    environment["FAKE_GH_SERVICE"] = service.origin();
    return base::runProcess({.command = {.executable = FAKE_GH_PATH,
                                         .arguments = std::move(arguments),
                                         .environment = environment},
                             .input = std::vector<std::uint8_t>(input.begin(), input.end()),
                             .timeout = std::chrono::seconds(20)});
}

TEST(FakeGh, GraphQLPostsItsStandardInputAndPrintsTheAnswer) {
    LoopbackServer service;
    service.answer({.body = R"({"data":{"viewer":{"login":"ada"}}})"});
    const std::string query = R"({"query":"{ viewer { login } }","variables":{}})";
    base::RunResult run = gh(service, {"api", "graphql", "--input", "-"}, query);
    EXPECT_EQ(run.status, 0) << run.errorText();
    EXPECT_EQ(run.outputText(), R"({"data":{"viewer":{"login":"ada"}}})");
    // No -X was given, so the method checked below comes from the presence of a body.
    auto received = service.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/graphql");
    EXPECT_EQ(received[0].body, query);
    EXPECT_TRUE(received[0].hasHeader("Content-Length: " + std::to_string(query.size())));
}

TEST(FakeGh, ReadsAreGetsAndRefusalsPrintGhsLine) {
    LoopbackServer service;
    service.answer({.body = "[]"});
    // The second answer waits through the missing-file run, which fails before it connects, and is
    // used by the last run.
    service.answer({.status = 404, .body = R"({"message":"Not Found"})"});
    base::RunResult read = gh(service, {"api", "-X", "GET", "-H", "Accept: application/vnd.github+json", "repos/a/b/events"});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.outputText(), "[]");
    base::RunResult missing = gh(service, {"api", "graphql", "--input", "/no/such/query.json"});
    EXPECT_EQ(missing.status, 1);
    base::RunResult refused = gh(service, {"api", "repos/a/missing"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errorText(), "gh: Not Found (HTTP 404)\n");
    auto received = service.received();
    ASSERT_EQ(received.size(), 2u);  // the missing file sent nothing
    // The path was given without a leading slash; the tool adds it, so "repos/a/b/events" arrives
    // as "/repos/a/b/events".
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, "/repos/a/b/events");
    EXPECT_EQ(received[0].body, "");
}

}  // namespace
