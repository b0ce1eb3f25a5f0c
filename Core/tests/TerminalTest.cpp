// Terminals of a real server: screen text, input and keys, resizing, what a terminal starts with,
// ending and running again, a program that leaves its terminal, and the failures of requests.

#include "CoreSession.h"

#include "CoreFailure.h"
#include "UniqueFd.h"

#include "Base/Base64.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>

#include <algorithm>

namespace vexo::core::testing {
namespace {

using base::Json;

// Passing a braced list straight to this helper keeps the requests below short, and each word
// becomes one JSON string, in the order given.
Json words(std::initializer_list<const char*> list) {
    Json array = Json::array();
    for (const char* word : list) array.asArray()->emplace_back(word);
    return array;
}

// The script runs under a shell, so where it ends in exec the last program takes over the shell's
// pid. Signals and the exit status then belong to that program directly.
Json shell(const std::string& name, const char* script) {
    return Json::object({{"name", name}, {"argv", words({"/bin/sh", "-c", script})}});
}

Json named(const std::string& name) { return Json::object({{"terminal", name}}); }

// Takes the object by value, so the caller's copy stays as it was and calls can be nested to add
// several fields. The field is appended without looking for an existing one, so pass a key the
// object does not have yet.
Json with(Json object, std::string key, Json value) {
    object.asObject()->push_back({std::move(key), std::move(value)});
    return object;
}

// Counts lines equal to the whole text, not lines that contain it, and wants exactly that many.
// The returned check holds its own copy of the text, so it may outlive the arguments.
auto holdsTimes(const std::string& line, std::size_t times) {
    return [line, times](const std::vector<std::string>& lines) {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line)) == times;
    };
}

// The failure kind of a request, or "" when it succeeds.
std::string failureOf(CoreClient& client, std::string_view method, Json params) {
    // Just CoreFailure is turned into a result. Another exception, such as one for a broken
    // connection, leaves this function and fails the test.
    try {
        client.call(method, std::move(params));
    } catch (const CoreFailure& failure) {
        return failure.kind();
    }
    return "";
}

// A pidfd becomes readable when its process ends, and unlike waitpid it also works for a process
// that is not a child of the test, as here where the server starts the programs.
bool programEnds(std::int64_t pid) {
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    // No pidfd can be opened for a pid that has already ended and been reaped, so failing to open
    // one counts as ended.
    if (!pidfd) return true;
    pollfd wait{pidfd.get(), POLLIN, 0};
    // Poll gives 1 once the process has ended and 0 when the five seconds run out, so a program
    // that survives makes the answer false.
    return ::poll(&wait, 1, 5000) == 1;
}

// The framework builds a new fixture for each test, so every test has its own session and server.
class CoreTerminal : public ::testing::Test {
protected:
    void SetUp() override { session.startServer(); }
    CoreSession session;
};

TEST_F(CoreTerminal, ShowsOutputEchoesInputAndPressesKeys) {
    CoreClient client = session.client();
    // Subscribing comes before the start so that the events of this terminal reach the client.
    client.call("events.subscribe");
    // The shell works out 6*7, so "ready-42" on the screen proves that the script ran and was not
    // merely shown. With exec, cat replaces the shell and becomes the program that the interrupt
    // key ends.
    Json record = client.call("terminal.start", shell("echo", "echo ready-$((6*7)); exec cat"));
    EXPECT_EQ(text(record, "state"), "live");
    EXPECT_EQ(text(record, "address").front(), '@');
    session.waitForText("echo", "ready-42");

    // The terminal echoes each line and cat prints it back: twice on the screen.
    client.call("terminal.write", with(named("echo"), "text", "ping\n"));
    session.waitForScreen("echo", holdsTimes("ping", 2));
    // The same path with bytes instead of text: the two bytes c3 a9 are one accented letter in
    // UTF-8 and must come back as such, again once from the echo and once from cat.
    client.call("terminal.write", with(named("echo"), "base64", base::base64Encode(std::string_view("caf\xc3\xa9\n"))));
    session.waitForScreen("echo", holdsTimes("caf\xc3\xa9", 2));

    // The terminal turns this key into SIGINT for its foreground program, which is cat.
    client.call("terminal.keys", with(named("echo"), "keys", words({"C-c"})));
    Json event = nextEvent(client);
    while (text(event, "type") == "created") event = nextEvent(client);
    EXPECT_EQ(text(event, "type"), "finished");
    EXPECT_EQ(text(event, "terminal"), text(record, "address"));
    Json finished = client.call("terminal.get", named("echo"));
    EXPECT_EQ(text(finished, "state"), "finished");
    // A death by signal is reported the way shells do it, as 128 plus the signal number: 128 + 2 =
    // 130.
    EXPECT_EQ(*finished.find("exit"), Json(130));  // ended by SIGINT
    EXPECT_FALSE(finished.find("pid"));
    EXPECT_EQ(failureOf(client, "terminal.write", with(named("echo"), "text", "late")), "not-live");
    // The last screen stays readable.
    Json screen = client.call("terminal.screen", named("echo"));
    EXPECT_EQ(*screen.find("lines")->asArray()->front().asString(), "ready-42");
}

TEST_F(CoreTerminal, ResizeReachesTheProgram) {
    CoreClient client = session.client();
    // The script waits in read, so stty cannot run before the resize has been answered. Without
    // that wait it could print the starting size, "10 40".
    Json params = shell("sized", "read line; stty size; exec cat");
    params = with(with(std::move(params), "rows", 10), "cols", 40);
    client.call("terminal.start", params);
    Json resized = client.call("terminal.resize", with(with(named("sized"), "rows", 30), "cols", 100));
    EXPECT_EQ(resized, Json::object({{"rows", 30}, {"cols", 100}}));
    client.call("terminal.write", with(named("sized"), "text", "\n"));
    // The command stty size prints rows first and then columns.
    session.waitForText("sized", "30 100");
    Json screen = client.call("terminal.screen", named("sized"));
    EXPECT_EQ(*screen.find("rows"), Json(30));
    // The screen has one entry per row, blank rows included, so the count follows the new height.
    EXPECT_EQ(screen.find("lines")->asArray()->size(), 30u);
    // Rows count from 0: the echoed newline moves the cursor from row 0 to row 1, "30 100" is
    // printed there, and its own newline leaves the cursor on row 2.
    EXPECT_EQ(*screen.find("cursor")->find("row"), Json(2));
}

TEST_F(CoreTerminal, StartsWithFolderEnvironmentLabelsAndStatus) {
    std::filesystem::path folder = session.root() / "home" / "project";
    std::filesystem::create_directory(folder);
    Json params = shell("agent", "echo \"[$FOO] $TERM $(pwd)\"; exec sleep 30");
    params = with(std::move(params), "cwd", folder.native());
    params = with(std::move(params), "env", Json::object({{"FOO", "bar"}}));
    params = with(std::move(params), "labels", Json::object({{"vexo", "0b5e"}, {"vexo-agent", "claude"}}));
    params = with(std::move(params), "agent", "claude");
    params = with(std::move(params), "status", "idle");
    params = with(std::move(params), "title", "Fixing tests");
    Json record = session.startTerminal(params);

    EXPECT_EQ(*record.find("labels"), Json::object({{"vexo", "0b5e"}, {"vexo-agent", "claude"}}));
    EXPECT_EQ(text(record, "agent"), "claude");
    EXPECT_EQ(*record.find("status"), Json("idle"));
    // A status given at the start is stamped with the creation time itself, so the two are equal
    // and not just close.
    EXPECT_EQ(*record.find("status_ms"), *record.find("created_ms"));
    EXPECT_EQ(text(record, "title"), "Fixing tests");
    EXPECT_EQ(text(record, "cwd"), folder.native());
    EXPECT_EQ(*record.find("argv"), words({"/bin/sh", "-c", "echo \"[$FOO] $TERM $(pwd)\"; exec sleep 30"}));
    const Json* foreground = record.find("foreground");
    ASSERT_TRUE(foreground);
    // Exec keeps the pid, so this holds whether the shell is still printing or sleep has already
    // taken over.
    EXPECT_EQ(*foreground->find("pid"), *record.find("pid"));
    EXPECT_EQ(text(*foreground, "cwd"), folder.native());
    // FOO and the folder come from the request, while TERM was not passed and still has to be set
    // for the program.
    session.waitForText("agent", "[bar] xterm-256color " + folder.native());
}

TEST_F(CoreTerminal, KillEndsTheTerminalAndASecondKillSaysItWasRemoved) {
    Json record = session.startTerminal(Json::object({{"name", "victim"}, {"argv", words({"/bin/sleep", "30"})}}));
    VerbRun first = session.run({"kill", "victim"});
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(programEnds(*record.find("pid")->asInt64()));

    VerbRun second = session.run({"kill", "victim"});
    EXPECT_NE(second.status, 0);
    EXPECT_TRUE(second.errorMessage().ends_with("was removed")) << second.output;
    // A name that never existed must be told apart from one whose terminal was killed, so the
    // message may not claim a removal.
    VerbRun unknown = session.run({"kill", "nobody"});
    EXPECT_NE(unknown.status, 0);
    EXPECT_EQ(unknown.errorKind(), "not-found");
    EXPECT_FALSE(unknown.errorMessage().ends_with("was removed"));
}

TEST_F(CoreTerminal, AProgramThatLeavesItsTerminalIsLost) {
    CoreClient client = session.client();
    client.call("events.subscribe");
    // Redirecting all three standard streams closes the program's hold on the terminal while the
    // process itself goes on as sleep. The terminal is then neither live nor finished.
    Json record = client.call("terminal.start", shell("leaver", "exec </dev/null >/dev/null 2>&1; exec sleep 30"));
    Json event = nextEvent(client);
    while (text(event, "type") == "created") event = nextEvent(client);
    EXPECT_EQ(text(event, "type"), "lost");
    EXPECT_EQ(*event.find("data"), Json::object({{"state", "lost"}}));
    EXPECT_EQ(text(client.call("terminal.get", named("leaver")), "state"), "lost");
    EXPECT_EQ(failureOf(client, "terminal.write", with(named("leaver"), "text", "x")), "not-live");
    // The old process still runs, so a respawn is refused although the terminal can no longer be
    // written to.
    EXPECT_EQ(failureOf(client, "terminal.respawn", named("leaver")), "busy");
    client.call("terminal.kill", named("leaver"));
    EXPECT_EQ(text(nextEvent(client), "type"), "removed");
    // Removing a lost terminal must also end the process that left it, which is checked through
    // the pid from the start reply.
    EXPECT_TRUE(programEnds(*record.find("pid")->asInt64()));
}

TEST_F(CoreTerminal, RespawnRunsTheCommandAgain) {
    CoreClient client = session.client();
    client.call("events.subscribe");
    // The script stays in read until a newline arrives, which keeps the terminal live for the
    // refused respawn and lets the test choose when it exits with 3.
    client.call("terminal.start", shell("again", "read line; exit 3"));
    EXPECT_EQ(text(nextEvent(client), "type"), "created");
    EXPECT_EQ(failureOf(client, "terminal.respawn", named("again")), "busy");
    client.call("terminal.write", with(named("again"), "text", "\n"));
    Json finished = nextEvent(client);
    EXPECT_EQ(text(finished, "type"), "finished");
    EXPECT_EQ(*finished.find("data")->find("exit"), Json(3));

    Json record = client.call("terminal.respawn", named("again"));
    EXPECT_EQ(text(record, "state"), "live");
    Json restarted = nextEvent(client);
    EXPECT_EQ(text(restarted, "type"), "restarted");
    EXPECT_EQ(text(*restarted.find("data"), "state"), "live");
    EXPECT_EQ(*restarted.find("data")->find("pid"), *record.find("pid"));
    // A second newline ends the new run as well, which shows that the same script was started
    // afresh and waited again.
    client.call("terminal.write", with(named("again"), "text", "\n"));
    EXPECT_EQ(text(nextEvent(client), "type"), "finished");
}

TEST_F(CoreTerminal, RequestsThatFail) {
    CoreClient client = session.client();
    // This terminal owns the name that one case tries to reuse, and it is the existing target for
    // the cases that fail on their other fields.
    client.call("terminal.start", shell("taken", "exec sleep 30"));
    // A valid command, so a start case that uses it can fail only because of its other field.
    Json sleeper = words({"/bin/sleep", "30"});
    struct Case {
        const char* what;
        std::string method;
        Json params;
        std::string kind;
    };
    const Case cases[] = {
        {"no argv", "terminal.start", Json::object(), "bad-request"},
        {"empty argv", "terminal.start", Json::object({{"argv", Json::array()}}), "bad-request"},
        {"argv not strings", "terminal.start", Json::object({{"argv", Json::array({1})}}), "bad-request"},
        {"missing program", "terminal.start", Json::object({{"argv", words({"/nonexistent/program"})}}), "spawn-failed"},
        {"relative folder", "terminal.start", Json::object({{"argv", sleeper}, {"cwd", "tmp"}}), "bad-request"},
        {"missing folder", "terminal.start", Json::object({{"argv", sleeper}, {"cwd", "/nonexistent"}}), "bad-request"},
        {"address-like name", "terminal.start", Json::object({{"argv", sleeper}, {"name", "@1"}}), "bad-request"},
        {"name taken", "terminal.start", Json::object({{"argv", sleeper}, {"name", "taken"}}), "exists"},
        {"no rows", "terminal.start", Json::object({{"argv", sleeper}, {"rows", 0}}), "bad-request"},
        {"bad variable", "terminal.start", Json::object({{"argv", sleeper}, {"env", Json::object({{"A=B", "x"}})}}),
         "bad-request"},
        {"status without state", "terminal.set", Json::object({{"terminal", "taken"}, {"status", Json::object({{"kind", "x"}})}}),
         "bad-request"},
        {"nothing to set", "terminal.set", named("taken"), "bad-request"},
        {"unknown key", "terminal.keys", Json::object({{"terminal", "taken"}, {"keys", words({"Nope"})}}), "bad-request"},
        {"text and base64", "terminal.write", Json::object({{"terminal", "taken"}, {"text", "a"}, {"base64", "YQ=="}}),
         "bad-request"},
        {"unknown name", "terminal.write", Json::object({{"terminal", "ghost"}, {"text", "a"}}), "not-found"},
        {"unknown address", "terminal.get", named("@999"), "not-found"},
        {"unknown method", "terminal.explode", named("taken"), "unknown-method"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(client, c.method, c.params), c.kind);
    }
    // Nothing above started a terminal.
    EXPECT_EQ(client.call("terminal.list").find("terminals")->asArray()->size(), 1u);

    // Sent as a raw line because call would build a proper request. No id can be read from it, so
    // the error comes back with a null id.
    client.sendLine("this is not JSON");
    std::optional<std::string> reply = client.readLine(kGiveUp);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("id":null,"error":{"kind":"bad-request")"), std::string::npos) << *reply;
}

TEST_F(CoreTerminal, NamesAndAddressesAreUnique) {
    CoreClient client = session.client();
    Json first = client.call("terminal.start", Json::object({{"argv", words({"/bin/sleep", "30"})}}));
    Json second = client.call("terminal.start", Json::object({{"argv", words({"/bin/sleep", "30"})}}));
    EXPECT_NE(text(first, "name"), text(second, "name"));
    EXPECT_NE(text(first, "address"), text(second, "address"));
    // Either reaches the terminal.
    EXPECT_EQ(text(client.call("terminal.get", named(text(first, "address"))), "name"), text(first, "name"));
    client.call("terminal.kill", named(text(first, "address")));
    // An address that was in use answers "gone" after the kill, unlike the never assigned "@999"
    // above, which is "not-found".
    EXPECT_EQ(failureOf(client, "terminal.get", named(text(first, "address"))), "gone");
}

}  // namespace
}  // namespace vexo::core::testing
