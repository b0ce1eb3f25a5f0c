// The fake Forgely as a program: it prints its origin, takes tokens and scripted failures over
// loopback, answers the account's calls with them, and ends on SIGTERM or when its input closes.

#include "Base/Process.h"
#include "TestSupport/LoopbackSocket.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;

// Runs the real program as a child process and talks to it over raw loopback sockets, so its
// arguments, output, HTTP answers and exit status are all tested from outside. `startForgely` has
// to come first, because the port is known only once the program has printed its origin; `ask`
// then makes each request on that port. The tests that start it this way finish by ending the
// child themselves, with a signal or by closing its input, and check how it exited.
struct Started {
    // Keep its input pipe open while requests are being made: closing it ends the program.
    base::ChildProcess child;
    std::uint16_t port = 0;
};

// The program started with its input a pipe, and the port of the origin it printed.
Started startForgely(const ScratchFolder& scratch, std::vector<std::string> extra = {}) {
    // The folder goes first and the options after it.
    std::vector<std::string> arguments{(scratch.path() / "forgely").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Output is piped so the origin can be read here; errors go straight to the test's own error
    // stream.
    base::ChildProcess child = base::spawnProcess(
        base::ProcessCommand{FAKE_FORGELY_PATH, arguments, std::nullopt, std::nullopt},
        {.input = base::Stdio::pipe(), .output = base::Stdio::pipe(), .error = base::Stdio::inherit()});
    std::string printed;
    // One read may bring only part of the line, so pieces are gathered until the newline arrives.
    while (printed.find('\n') == std::string::npos) {
        pollfd wait{child.fd(base::StdStream::output), POLLIN, 0};
        // The 30 seconds apply to each wait for more output, not to the whole start.
        if (::poll(&wait, 1, 30'000) <= 0) throw std::runtime_error("no origin printed");
        char buffer[128];
        ssize_t got = ::read(wait.fd, buffer, sizeof buffer);
        // A read of zero means the output closed before a full line came, so waiting longer would
        // be useless.
        if (got == 0) throw std::runtime_error("the program ended: " + printed);
        if (got > 0) printed.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string prefix = "http://127.0.0.1:";
    if (!printed.starts_with(prefix)) throw std::runtime_error("printed " + printed);
    // `stoi` stops at the first non-digit, so "40123\n" after the prefix gives 40123.
    auto port = static_cast<std::uint16_t>(std::stoi(printed.substr(prefix.size())));
    return {std::move(child), port};
}

// One HTTP/1.1 request on a connection of its own; the status and the body.
std::pair<int, std::string> ask(std::uint16_t port, const std::string& method, const std::string& path,
                                const std::string& body = "", const std::string& token = "") {
    int connection = connectToLoopback(port);
    // `Connection: close` matters: the loop below takes the end of the stream as the end of the
    // answer.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    sendWhole(connection, request);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    ::close(connection);
    // Status 0 marks something that is not an HTTP/1.1 answer, with the raw text kept as the body.
    if (!answer.starts_with("HTTP/1.1 ")) return {0, answer};
    std::size_t split = answer.find("\r\n\r\n");
    // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 404" yields 404; the 4 skips the blank line's
    // "\r\n\r\n".
    return {std::stoi(answer.substr(9, 3)), split == std::string::npos ? "" : answer.substr(split + 4)};
}

TEST(FakeForgelyProgram, SignsInWithATokenScriptedOverLoopback) {
    ScratchFolder scratch;
    Started forgely = startForgely(scratch, {"--login", "grace", "--token", "fgt_given"});
    // Refused before it is added, which shows that the later 200 comes from the scripting.
    EXPECT_EQ(ask(forgely.port, "GET", "/user", "", "fgt_later").first, 401);
    EXPECT_EQ(ask(forgely.port, "POST", "/_control/tokens", R"({"token":"fgt_later"})").first, 204);
    for (const char* token : {"fgt_given", "fgt_later"}) {
        auto [status, body] = ask(forgely.port, "GET", "/user", "", token);
        EXPECT_EQ(status, 200) << token;
        EXPECT_NE(body.find(R"("login":"grace")"), std::string::npos) << body;
    }

    // A scripted failure answers once; the repository reads 404 until it is made.
    ask(forgely.port, "POST", "/_control/fail-next", R"({"method":"GET","path":"/user","status":503,"body":"down"})");
    EXPECT_EQ(ask(forgely.port, "GET", "/user", "", "fgt_given"), (std::pair<int, std::string>{503, "down"}));
    EXPECT_EQ(ask(forgely.port, "GET", "/repos/grace/site", "", "fgt_given").first, 404);
    EXPECT_EQ(ask(forgely.port, "PUT", "/repos/grace/site", "{}", "fgt_given").first, 201);
    auto [status, repository] = ask(forgely.port, "GET", "/repos/grace/site", "", "fgt_given");
    EXPECT_EQ(status, 200);
    // The match is on raw JSON text, where the program writes each slash as `\/`.
    EXPECT_NE(repository.find(R"("cloneUrl":"http:\/\/127.0.0.1:)" + std::to_string(forgely.port) + R"(\/git\/grace\/site.git")"),
              std::string::npos)
        << repository;
    auto [listed, requests] = ask(forgely.port, "GET", "/_control/requests");
    EXPECT_EQ(listed, 200);
    EXPECT_EQ(requests.find("_control"), std::string::npos) << "the scripting is not among the requests";
    EXPECT_NE(requests.find(R"({"method":"PUT","path":"\/repos\/grace\/site","query":""})"), std::string::npos) << requests;
    EXPECT_EQ(ask(forgely.port, "POST", "/_control/tokens", "{not json").first, 400);

    ASSERT_TRUE(forgely.child.signal(SIGTERM));
    EXPECT_EQ(forgely.child.waitFor(30s), (base::ExitStatus{0, std::nullopt}));
}

TEST(FakeForgelyProgram, EndsWhenItsInputCloses) {
    ScratchFolder scratch;
    Started forgely = startForgely(scratch);
    // No signal is sent, so the closed pipe alone has to end the program.
    forgely.child.close(base::StdStream::input);
    EXPECT_EQ(forgely.child.waitFor(30s), (base::ExitStatus{0, std::nullopt}));
}

TEST(FakeForgelyProgram, RefusesAMissingFolder) {
    base::RunRequest run;
    // Options but no folder; `startForgely` cannot be used, as it would add one and wait for an
    // origin.
    run.command = base::ProcessCommand{FAKE_FORGELY_PATH, {"--login", "x"}, std::nullopt, std::nullopt};
    base::RunResult result = base::runProcess(run);
    EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace vexo::testing
