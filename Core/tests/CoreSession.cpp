// The test session: temporary folders, runs of the real program and bounded waits.

#include "CoreSession.h"

#include "CoreClock.h"
#include "CoreFailure.h"
#include "Client/ServerLauncher.h"

#include "Base/JsonParser.h"

#include "TestSupport/BuildFolders.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/LogTails.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexo::core::testing {

using base::Json;

// Runs the real program against a private folder and turns what it says into values a test can
// check. paths_ and environment() must agree on that folder and on the session name, so that
// in-process clients and spawned programs meet the same server. A finished run becomes a VerbRun,
// whose first output line is parsed anew on each query, while direct requests go through
// connections made by client(). The waits fix a deadline once and recompute the time left, so a
// stream of unrelated notices cannot prolong them.
Json VerbRun::json() const {
    std::string line = output.substr(0, output.find('\n'));
    try {
        return base::parseJson(line);
    } catch (const std::exception&) {
        return Json();
    }
}

std::string VerbRun::errorKind() const {
    Json reply = json();
    // The pointer leads into reply, which is why the parsed value is kept in a local: json()
    // returns a temporary.
    const Json* error = reply.find("error");
    return error ? text(*error, "kind") : "";
}

std::string VerbRun::errorMessage() const {
    Json reply = json();
    const Json* error = reply.find("error");
    return error ? text(*error, "message") : "";
}

// root_ is declared before paths_, so the folder exists when the paths are built from it.
CoreSession::CoreSession() : paths_(CorePaths::at(root_ / "run" / "mustr-core", "test")) {
    std::filesystem::create_directory(root_ / "home");
    std::filesystem::create_directory(root_ / "run");
}

CoreSession::~CoreSession() {
    // The server's own faults (a sanitizer's report at its exit, above all) reach only its log.
    try {
        // The log is read only after the stop, since a report written at exit would be missing
        // earlier.
        if (stopServer(paths_)) {
            std::string logged = vexo::testing::fileContents(paths_.log);
            EXPECT_EQ(logged.find("Sanitizer"), std::string::npos) << logged;
        }
    } catch (const std::exception& error) {
        // An exception leaving a destructor would end the whole test run, so it becomes a failure
        // of this test.
        ADD_FAILURE() << "stopping the server: " << error.what();
    }
    // root_ is destroyed after this body, so the logs can still be read here.
    vexo::testing::printLogTailsIfFailed(root_.path());
}

std::string CoreSession::program() { return (vexo::testing::outputFolder() / "mustr-core").native(); }

base::Environment CoreSession::environment() const {
    base::Environment environment = base::inheritedEnvironment();
    environment["HOME"] = (root_ / "home").native();
    environment["XDG_RUNTIME_DIR"] = (root_ / "run").native();
    environment["MX_SESSION"] = "test";
    return environment;
}

VerbRun CoreSession::run(const std::vector<std::string>& arguments, std::optional<std::string> input) const {
    base::RunRequest request;
    request.command = {program(), arguments, std::nullopt, environment()};
    // An empty string is still an input, of zero bytes; only an absent one leaves the request's
    // input unset.
    if (input) request.input = std::vector<std::uint8_t>(input->begin(), input->end());
    request.timeout = 20s;
    base::RunResult result = runProcess(request);
    return VerbRun{result.status.value_or(-1), result.outputText(), result.errorText(), result.outputAbandoned};
}

void CoreSession::startServer() const {
    VerbRun started = run({"server", "start"});
    ASSERT_EQ(started.status, 0) << started.output << started.error;
}

CoreClient CoreSession::client() const {
    std::optional<CoreClient> client = CoreClient::connect(paths_);
    if (!client) throw CoreFailure("not-running", "no server answers in the test session");
    return std::move(*client);
}

Json CoreSession::startTerminal(Json params) const { return client().call("terminal.start", std::move(params)); }

std::vector<std::string> CoreSession::waitForScreen(const std::string& terminal,
                                                    const std::function<bool(const std::vector<std::string>&)>& done,
                                                    std::chrono::milliseconds timeout) const {
    CoreClient watcher = client();
    Json params = Json::object({{"terminal", terminal}});
    Json screen = watcher.call("terminal.output", params);
    SteadyTime deadline = steadyNow() + timeout;
    while (true) {
        std::vector<std::string> lines;
        for (const Json& line : *screen.find("lines")->asArray()) lines.push_back(*line.asString());
        // Tested before the clock, so a screen that already fits passes even with a timeout of
        // zero.
        if (done(lines)) return lines;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyNow());
        if (left.count() <= 0 || !watcher.nextNotice(left)) {
            std::string shown;
            for (const std::string& line : lines) shown += line + "\n";
            ADD_FAILURE() << "the screen of " << terminal << " did not change as expected; it holds:\n" << shown;
            return lines;
        }
        // The notice is only a wake-up; the screen is fetched whole, so several changes may be
        // judged at once.
        screen = watcher.call("terminal.screen", params);
    }
}

std::vector<std::string> CoreSession::waitForText(const std::string& terminal, std::string_view wanted,
                                                  std::chrono::milliseconds timeout) const {
    return waitForScreen(
        terminal,
        [&](const std::vector<std::string>& lines) {
            // Each row is searched alone: text that wraps onto the next row is not found.
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.find(wanted) != std::string::npos; });
        },
        timeout);
}

Json nextEvent(CoreClient& client, std::chrono::milliseconds timeout) {
    SteadyTime deadline = steadyNow() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyNow());
        // With a timeout of zero this returns null without looking for a waiting notice.
        if (left.count() <= 0) return Json();
        std::optional<Json> notice = client.nextNotice(left);
        if (!notice) return Json();
        if (text(*notice, "method") == "event") return *notice->find("params");
    }
}

std::string text(const Json& value, std::string_view key) {
    const Json* member = value.find(key);
    return member && member->asString() ? *member->asString() : "";
}

}  // namespace vexo::core::testing
