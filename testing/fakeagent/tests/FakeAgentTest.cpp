// Tests of fake-claude: real runs of the program on pipes and on a terminal, in scratch folders.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Base/Dates.h"
#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonLines.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/Process.h"
#include "Base/TranscriptFolder.h"
#include "Base/Uuid.h"
#include "TestSupport/LoopbackSocket.h"
#include "TestSupport/ScratchFolder.h"

namespace vexo::fakeagent {
namespace {

namespace fs = std::filesystem;
using base::Json;

// Starts the built program as a child process and checks what it prints and which files it leaves.
// A typical test makes a Places, starts an AgentRun in it, types keys and waits with readUntil()
// for the matching output before it looks at a file, because the child works at its own pace.
// Closing the input or typing an exit ends the child, wait() collects its status, and then the
// transcript is complete and can be compared record by record. The text here stands below the
// input box, so seeing it again means that the agent is ready for the next prompt.
constexpr const char* kBox = "? for shortcuts";

// A working folder with a dot and a space, and a configuration home, in a scratch folder. On tmpfs
// where there is one: the agent flushes its registration to disk at every change, which costs tens
// of milliseconds on a real disk and nothing that these tests check.
struct Places {
    // Must stay the first member, since the two paths below are built from it.
    vexo::testing::ScratchFolder scratch{vexo::testing::ScratchPlace::memory};
    fs::path work = scratch.path() / "my.app dir";
    fs::path home = scratch.path() / "claude home";
    Places() {
        fs::create_directories(work);
        fs::create_directories(home);
    }
    // The id has to be one that transcriptPath() can map to a file, as its result is dereferenced;
    // newId() gives such ids.
    fs::path transcript(const std::string& id) const { return *base::transcriptPath(id, work.string(), home); }
    fs::path sessions() const { return home / "sessions"; }
};

std::string newId() { return base::Uuid::random().toLowercaseString(); }

// Uses parse() and not tryParse(), as a broken line in a file that the agent wrote must not be
// skipped quietly.
std::vector<Json> readLines(const fs::path& file) {
    std::string text = base::readTextFile(file);
    std::vector<Json> out;
    base::JsonLineReader lines(text);
    while (lines.next()) out.push_back(lines.parse());
    return out;
}

// A missing or non-string member gives "<missing>", so a comparison fails with a readable text
// instead of following a null pointer. The reference may point into value: copy the string when
// value is a temporary and the text is needed after the statement.
const std::string& text(const Json& value, std::string_view key) {
    const Json* member = value.find(key);
    static const std::string missing = "<missing>";
    return member && member->asString() ? *member->asString() : missing;
}

// The folder may not exist yet, and iterating over a missing folder would throw, so that case
// counts as no registrations.
std::vector<std::string> registrations(const Places& places) {
    std::vector<std::string> names;
    if (!fs::exists(places.sessions())) return names;
    for (const auto& entry : fs::directory_iterator(places.sessions())) names.push_back(entry.path().filename());
    return names;
}

// One run of the program. Its output is read as needed; `readUntil` fails the test when the text
// does not come within ten seconds, so a broken agent cannot hang the suite.
class AgentRun {
public:
    // Without a terminal the child gets three pipes, which this object reads and writes. With one,
    // all three streams are that descriptor, and useTerminal() must supply the master side before
    // the first type() or readUntil().
    AgentRun(const Places& places, std::vector<std::string> arguments, std::optional<int> terminal = std::nullopt) {
        base::Environment environment = base::inheritedEnvironment();
        // Moves the agent's configuration to the scratch home, away from the one of the person who
        // runs the tests.
        environment["CLAUDE_CONFIG_DIR"] = places.home.string();
        // The first test expects this variable in the agent's record and the next one left out of
        // it.
        environment["VEXO_TEST_MARK"] = "seen";
        environment["SECRET_TOKEN"] = "must not be recorded";
        // The inherited PWD names the folder of the test run, not the one the child is started in.
        environment.erase("PWD");
        base::ProcessCommand command{.executable = FAKE_CLAUDE_PATH,
                                     .arguments = std::move(arguments),
                                     .directory = places.work.string(),
                                     .environment = environment};
        if (terminal) {
            // A session of its own separates the child from the terminal the tests were started
            // on.
            child_.emplace(base::spawnProcess(command, {.input = base::Stdio::descriptor(*terminal),
                                                        .output = base::Stdio::descriptor(*terminal),
                                                        .error = base::Stdio::descriptor(*terminal),
                                                        .group = base::ProcessGroup::newSession}));
        } else {
            child_.emplace(base::spawnProcess(command, {.input = base::Stdio::pipe(),
                                                        .output = base::Stdio::pipe(),
                                                        .error = base::Stdio::pipe()}));
            // These numbers are borrowed: child_ owns the descriptors and closes them.
            in_ = child_->fd(base::StdStream::input);
            out_ = child_->fd(base::StdStream::output);
        }
    }

    // For a run on a terminal: the master side.
    void useTerminal(int master) { in_ = out_ = master; }

    pid_t pid() const { return child_->pid(); }

    // Writes until every byte is out, since one write may take only a part. The ASSERT leaves this
    // method only; the test itself goes on and fails at its next readUntil().
    void type(std::string_view keys) {
        while (!keys.empty()) {
            ssize_t put = ::write(in_, keys.data(), keys.size());
            if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            ASSERT_GT(put, 0);
            keys.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    // For runs on pipes: the agent sees the end of its input. Nothing may be typed afterwards.
    void closeInput() { child_->close(base::StdStream::input); }

    // Reads until `marker` shows after everything matched before; true when it did.
    bool readUntil(std::string_view marker) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Searches the collected output before reading more, so text that came along with an
            // earlier marker is found without waiting. It also finds a marker split over two
            // reads, such as "? for short" and then "cuts".
            std::size_t at = output_.find(marker, searchFrom_);
            if (at != std::string::npos) {
                // The next search starts behind this match. A second wait for the same text
                // therefore needs a new occurrence, and markers must be asked for in the order in
                // which they are printed.
                searchFrom_ = at + marker.size();
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd watch{.fd = out_, .events = POLLIN, .revents = 0};
            // A timeout or an interrupted poll goes back to the deadline check above.
            if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            ssize_t got = ::read(out_, buffer, sizeof buffer);
            // Zero bytes or a lasting error means that no more output will come, so the wait ends
            // at once instead of at the deadline.
            if (got > 0) output_.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        // Prints everything read so far; the false returned next lets the caller's ASSERT_TRUE
        // stop the test.
        ADD_FAILURE() << "no \"" << marker << "\" in the output:\n" << output_;
        return false;
    }

    // An agent that does not exit in time is terminated after the failure is noted, so it does not
    // outlive the test.
    base::ExitStatus wait() {
        std::optional<base::ExitStatus> status = child_->waitFor(std::chrono::seconds(10));
        if (!status) {
            ADD_FAILURE() << "the agent did not exit; output:\n" << output_;
            return child_->terminate();
        }
        return *status;
    }

    // Reads until the error pipe is closed, which blocks while the agent runs; call it after
    // wait(). It needs a run on pipes.
    std::string errorText() {
        std::string all;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(child_->fd(base::StdStream::error), buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<std::size_t>(got));
        return all;
    }

    const std::string& output() const { return output_; }

private:
    std::optional<base::ChildProcess> child_;
    int in_ = -1;
    int out_ = -1;
    std::string output_;
    std::size_t searchFrom_ = 0;
};

const base::ExitStatus kSuccess{.code = 0};

TEST(FakeAgent, AnswersTypedLinesIntoItsTranscriptAndRegistration) {
    Places places;
    std::string id = newId();
    fs::path mcp = places.scratch.path() / "mcp.json";
    fs::path settings = places.scratch.path() / "settings.json";
    // No prompt here calls a tool, so nothing has to answer at this address; the test checks that
    // the configuration is recorded.
    std::ofstream(mcp) << R"({"mcpServers":{"vexo":{"type":"http","url":"http://127.0.0.1:1/mcp"}}})";
    std::ofstream(settings) << R"({"hooks":{}})";

    // Gives one file as a separate word and the other behind "=", so both forms are tried on the
    // real program.
    AgentRun agent(places, {"--session-id", id, "--mcp-config", mcp.string(), "--settings=" + settings.string(),
                            "--model", "opus"});
    ASSERT_TRUE(agent.readUntil(kBox));

    // The registration is named after the process id and is there once the box shows.
    fs::path registration = places.sessions() / (std::to_string(agent.pid()) + ".json");
    Json registered = base::parseJson(base::readTextFile(registration));
    EXPECT_EQ(registered.find("pid")->asInt64(), agent.pid());
    EXPECT_EQ(text(registered, "sessionId"), id);
    EXPECT_EQ(text(registered, "cwd"), places.work.string());
    EXPECT_EQ(text(registered, "status"), "idle");
    EXPECT_FALSE(fs::exists(places.transcript(id)));  // nothing said yet

    agent.type("hello\n");
    ASSERT_TRUE(agent.readUntil("❯ hello\n\n⏺ Echo: hello\n"));
    ASSERT_TRUE(agent.readUntil(kBox));
    // The box is drawn again after the turn, and by then the status must be back at "idle".
    EXPECT_EQ(text(base::parseJson(base::readTextFile(registration)), "status"), "idle");
    // Blanks at both ends and the CRLF must go, and the empty line after it must not count as a
    // prompt; the four records expected below would otherwise be more.
    agent.type("  second one  \r\n\n");
    ASSERT_TRUE(agent.readUntil("⏺ Echo: second one\n"));
    agent.type("/exit\n");
    EXPECT_EQ(agent.wait(), kSuccess);
    EXPECT_FALSE(fs::exists(registration));

    // The transcript sits under the folder key of the working folder.
    EXPECT_EQ(places.transcript(id).parent_path().filename().string().substr(0, 1), "-");
    // The dot and the space of "my.app dir" both turn into "-" in the folder's name.
    EXPECT_TRUE(places.transcript(id).parent_path().filename().string().ends_with("-my-app-dir"));
    std::vector<Json> records = readLines(places.transcript(id));
    // Two prompts with one answer each; "/exit" leaves no record.
    ASSERT_EQ(records.size(), 4u);
    std::vector<std::string> expectedTypes = {"user", "assistant", "user", "assistant"};
    std::vector<std::string> expectedTexts = {"hello", "Echo: hello", "second one", "Echo: second one"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const Json& record = records[i];
        EXPECT_EQ(text(record, "type"), expectedTypes[i]);
        EXPECT_EQ(text(record, "sessionId"), id);
        EXPECT_EQ(text(record, "cwd"), places.work.string());
        EXPECT_TRUE(base::Uuid::fromString(text(record, "uuid")));
        EXPECT_TRUE(base::parseISO8601(text(record, "timestamp")));
        EXPECT_EQ(record.find("isSidechain")->asBool(), false);
        // The chain: the first record has a null parent, and each later one names the uuid of the
        // record before it.
        if (i == 0) EXPECT_TRUE(record.find("parentUuid")->isNull());
        else EXPECT_EQ(text(record, "parentUuid"), text(records[i - 1], "uuid"));
        const Json& message = *record.find("message");
        EXPECT_EQ(text(message, "role"), expectedTypes[i]);
        if (expectedTypes[i] == "user") {
            EXPECT_EQ(text(message, "content"), expectedTexts[i]);
        } else {
            EXPECT_EQ(text(message, "model"), "opus");
            const base::JsonArray& content = *message.find("content")->asArray();
            ASSERT_EQ(content.size(), 1u);
            EXPECT_EQ(text(content[0], "type"), "text");
            EXPECT_EQ(text(content[0], "text"), expectedTexts[i]);
        }
    }
    // The raw forms that byte-level readers look for.
    std::string firstLine = base::readTextFile(places.transcript(id)).substr(0, 2000);
    // Searches the raw text because parsing would hide a change of form: a blank after the colon,
    // or "/" written as "\/", is the same JSON but would not match here.
    EXPECT_NE(firstLine.find("\"type\":\"user\""), std::string::npos);
    EXPECT_NE(firstLine.find("\"promptSource\":\"typed\""), std::string::npos);
    EXPECT_NE(firstLine.find("\"cwd\":\"" + places.work.string() + "\""), std::string::npos);

    // The agent adds one line to this file for each start, with the contents of the two
    // configuration files beside their paths.
    std::vector<Json> invocations = readLines(places.home / "fake-claude" / "invocations.jsonl");
    ASSERT_EQ(invocations.size(), 1u);
    const Json& invocation = invocations[0];
    EXPECT_EQ(invocation.find("pid")->asInt64(), agent.pid());
    EXPECT_EQ(text(invocation, "sessionId"), id);
    EXPECT_EQ(invocation.find("resumed")->asBool(), false);
    EXPECT_EQ(text(invocation, "mcpConfig"), mcp.string());
    EXPECT_EQ(text(invocation, "mcpConfigText"), base::readTextFile(mcp));
    EXPECT_EQ(text(invocation, "settings"), settings.string());
    EXPECT_EQ(text(invocation, "settingsText"), R"({"hooks":{}})");
    EXPECT_EQ(text(invocation, "model"), "opus");
    const Json& environment = *invocation.find("environment");
    EXPECT_EQ(text(environment, "VEXO_TEST_MARK"), "seen");
    EXPECT_EQ(text(environment, "CLAUDE_CONFIG_DIR"), places.home.string());
    EXPECT_EQ(environment.find("SECRET_TOKEN"), nullptr);
}

TEST(FakeAgent, AnswersItsPromptArgumentAndPastesAndEndsWithItsInput) {
    Places places;
    std::string id = newId();
    // The prompt starts with a dash, so it needs the "--" in front to not be read as an option.
    AgentRun agent(places, {"--session-id", id, "--", "-first prompt"});
    ASSERT_TRUE(agent.readUntil("⏺ Echo: -first prompt\n"));
    ASSERT_TRUE(agent.readUntil(kBox));
    // A pasted line break stays in the message; the Enter after the paste sends it.
    agent.type("\x1b[200~line one\r\nline two\x1b[201~ and more\r");
    // The pasted CRLF has become one line break. On the screen the second line is indented by two
    // blanks, while the transcript below holds it without them.
    ASSERT_TRUE(agent.readUntil("❯ line one\n  line two and more\n\n⏺ Echo: line one\n  line two and more\n"));
    ASSERT_TRUE(agent.readUntil(kBox));
    agent.closeInput();
    EXPECT_EQ(agent.wait(), kSuccess);
    EXPECT_TRUE(registrations(places).empty());

    std::vector<Json> records = readLines(places.transcript(id));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(text(*records[0].find("message"), "content"), "-first prompt");
    EXPECT_EQ(text(*records[2].find("message"), "content"), "line one\nline two and more");
}

// One MCP server call on loopback: the request's body, and a fixed JSON-RPC answer.
struct OneCallServer {
    // Listening starts before the constructor's body runs the thread, so the port is known and
    // open when a test writes it into a configuration.
    vexo::testing::LoopbackListener listener = vexo::testing::listenOnLoopback(1, "Cannot start the MCP server");
    std::string head;
    std::string body;
    std::thread thread;

    explicit OneCallServer(std::string answer) {
        // The thread keeps a pointer to this object, so the object must stay where it was made.
        // The answer is copied, since the constructor's parameter is gone before the thread needs
        // it.
        thread = std::thread([this, answer] {
            int connection = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::string data;
            char buffer[4096];
            // npos stands for a length not known yet; it is set once, when the end of the headers
            // has arrived.
            std::size_t length = std::string::npos;
            while (true) {
                std::size_t end = data.find("\r\n\r\n");
                if (end != std::string::npos && length == std::string::npos) {
                    std::size_t at = data.find("Content-Length: ");
                    // Skips the 16 characters of "Content-Length: "; stoul then stops at the
                    // line's end. Without the header the body counts as empty.
                    length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
                }
                // The 4 is the blank line's "\r\n\r\n". With the headers ending at 120 and a
                // length of 40, the request is whole at 164 bytes.
                if (end != std::string::npos && data.size() >= end + 4 + length) {
                    // Keeps the line end of the last header, so a search for "\r\nName: value\r\n"
                    // also matches when that header comes last.
                    head = data.substr(0, end + 2);
                    body = data.substr(end + 4, length);
                    break;
                }
                ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                // When the client closes early, head and body stay empty and the checks in the
                // test fail on them.
                if (n <= 0) break;
                data.append(buffer, static_cast<std::size_t>(n));
            }
            // The length and "Connection: close" tell the client where the answer ends and that no
            // second request is served.
            vexo::testing::sendWhole(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                                     std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" +
                                                     answer);
            ::close(connection);
        });
    }
    ~OneCallServer() {
        // The thread uses the listener, so it has to end before the descriptor is closed. It ends
        // after its one connection, so a test with this server must make the agent call it.
        thread.join();
        ::close(listener.fd);
    }
};

TEST(FakeAgent, CallsAnMCPToolForItsMcpPrompt) {
    Places places;
    std::string id = newId();
    OneCallServer server(R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Asked (ask-1)."}]}})");
    fs::path config = places.scratch.path() / "mcp.json";
    // The configuration is put together here because the port is known only now. The session's id
    // in the path and the header are there to be found again in the request.
    std::ofstream(config) << R"({"mcpServers":{"vexo":{"type":"http","url":"http://127.0.0.1:)" << server.listener.port
                          << "/mcp/" << id << R"(","headers":{"Authorization":"Bearer k3y"}}}})";
    AgentRun agent(places, {"--session-id", id, "--mcp-config", config.string(), "--",
                            R"(mcp: ask {"question":"Name?"})"});
    // The text comes from the server's answer, so seeing it means that the whole call went
    // through.
    ASSERT_TRUE(agent.readUntil("Asked (ask-1)."));
    agent.closeInput();
    EXPECT_EQ(agent.wait(), kSuccess);

    // The thread fills head and body before it sends the answer, and the answer has been seen
    // above.
    EXPECT_TRUE(server.head.starts_with("POST /mcp/" + id + " HTTP/1.1\r\n")) << server.head;
    EXPECT_NE(server.head.find("\r\nAuthorization: Bearer k3y\r\n"), std::string::npos) << server.head;

    Json call = base::parseJson(server.body);
    EXPECT_EQ(*call.find("method")->asString(), "tools/call");
    EXPECT_EQ(*call.find("params")->find("name")->asString(), "ask");
    EXPECT_EQ(*call.find("params")->find("arguments")->find("question")->asString(), "Name?");
    std::vector<Json> records = readLines(places.transcript(id));
    // One turn with a tool gives four records: the prompt, the call, its result and the closing
    // answer.
    ASSERT_EQ(records.size(), 4u);
    const Json& use = (*records[1].find("message")->find("content")->asArray())[0];
    const Json& result = (*records[2].find("message")->find("content")->asArray())[0];
    EXPECT_EQ(*use.find("type")->asString(), "tool_use");
    // The recorded name joins the server's key in the configuration, "vexo", and the tool's name,
    // "ask"; the request itself carries the bare "ask".
    EXPECT_EQ(*use.find("name")->asString(), "mcp__vexo__ask");
    EXPECT_EQ(*result.find("type")->asString(), "tool_result");
    // The shared id is what connects a result with its call.
    EXPECT_EQ(*result.find("tool_use_id")->asString(), *use.find("id")->asString());
    EXPECT_EQ(*result.find("content")->asString(), "Asked (ask-1).");
}

TEST(FakeAgent, ResumesAConversationWhereItsChainEnded) {
    Places places;
    std::string id = newId();
    {
        // The block ends the first run completely before the second one opens the same transcript.
        AgentRun agent(places, {"--session-id", id});
        ASSERT_TRUE(agent.readUntil(kBox));
        // Both lines are sent at once; the agent must answer the first before it acts on the
        // second.
        agent.type("one\n/exit\n");
        EXPECT_EQ(agent.wait(), kSuccess);
    }
    {
        // The word after the id is the prompt, so this run answers without typing.
        AgentRun agent(places, {"--resume", id, "two"});
        ASSERT_TRUE(agent.readUntil("⏺ Echo: two\n"));
        agent.type("/exit\n");
        EXPECT_EQ(agent.wait(), kSuccess);
    }
    std::vector<Json> records = readLines(places.transcript(id));
    ASSERT_EQ(records.size(), 4u);
    // Record 2 is the first of the second run, and its parent is record 1, the last of the first
    // run: the resumed run must read the old file instead of starting with a null parent.
    EXPECT_EQ(text(records[2], "parentUuid"), text(records[1], "uuid"));
    EXPECT_EQ(text(*records[2].find("message"), "content"), "two");
    std::vector<Json> invocations = readLines(places.home / "fake-claude" / "invocations.jsonl");
    ASSERT_EQ(invocations.size(), 2u);
    EXPECT_EQ(invocations[1].find("resumed")->asBool(), true);
    EXPECT_EQ(text(invocations[1], "prompt"), "two");
}

// A start that must fail. It needs at least two arguments, because the trace in expectRefusals()
// names the first two.
struct Refusal {
    std::vector<std::string> arguments;
    std::string message;
};

// Each start exits with status 1 and the message, registers nothing and records nothing.
void expectRefusals(const Places& places, const std::vector<Refusal>& refusals) {
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        AgentRun agent(places, c.arguments);
        // Waits first, so the error pipe is at its end when errorText() reads it.
        EXPECT_EQ(agent.wait(), base::ExitStatus{.code = 1});
        EXPECT_NE(agent.errorText().find(c.message), std::string::npos);
        EXPECT_TRUE(registrations(places).empty());
    }
    // Checked once after all the starts: a single recorded one would have made the file.
    EXPECT_FALSE(fs::exists(places.home / "fake-claude" / "invocations.jsonl"));
}

TEST(FakeAgent, RefusesToResumeAConversationItCannotFind) {
    Places places;
    std::string unknown = newId();
    // An id that is no uuid but a path gets the same kind of refusal as an unknown one.
    expectRefusals(places, {{{"--resume", unknown}, "No conversation found with session ID: " + unknown},
                            {{"--resume", "../escape"}, "No conversation found"}});
}

TEST(FakeAgent, RefusesASessionIdItCannotUse) {
    Places places;
    std::string used = newId();
    // A transcript with this id is enough to make it used, even though its only line holds no
    // uuid.
    fs::create_directories(places.transcript(used).parent_path());
    std::ofstream(places.transcript(used)) << "{}\n";
    // Three reasons in turn: the id is no uuid, its conversation exists already, and a new id is
    // given along with one to resume.
    expectRefusals(places, {{{"--session-id", "thread-1"}, "Invalid session ID"},
                            {{"--session-id", used}, "Session ID " + used + " is already in use"},
                            {{"--session-id", newId(), "--resume", used}, "cannot be used together"}});
}

TEST(FakeAgent, ASignalEndsItWithoutLeavingItsRegistration) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // New folders for each signal, so the counts of registrations below belong to this run
        // alone.
        Places places;
        AgentRun agent(places, {"--session-id", newId()});
        // The signal must wait for the box: by then the agent has registered, and there is
        // something to remove.
        ASSERT_TRUE(agent.readUntil(kBox));
        EXPECT_EQ(registrations(places).size(), 1u);
        ::kill(agent.pid(), sig);
        // Status 0 and not death by the signal: the agent has to catch it to get the chance to
        // remove its registration.
        EXPECT_EQ(agent.wait(), kSuccess);
        EXPECT_TRUE(registrations(places).empty());
    }
}

TEST(FakeAgent, RunsOnATerminal) {
    Places places;
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The terminal side can be opened only after both this call and unlockpt().
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char name[128];
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    // Set before the agent starts, so it finds 100 columns when it draws its first box.
    winsize size{.ws_row = 30, .ws_col = 100, .ws_xpixel = 0, .ws_ypixel = 0};
    ::ioctl(master, TIOCSWINSZ, &size);
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);

    std::string id = newId();
    {
        AgentRun agent(places, {"--session-id", id}, slave);
        ::close(slave);
        // The test's own copy of the terminal side is closed by now, so the child alone holds it
        // open.
        agent.useTerminal(master);
        ASSERT_TRUE(agent.readUntil("\x1b[?2004h"));  // bracketed paste on
        std::string rule;
        // Repeats a whole string and not a char, as the line character takes three bytes in UTF-8.
        for (int i = 0; i < 100; ++i) rule += "─";
        // Line ends arrive as "\r\n" on the terminal, while the tests on pipes expect a plain
        // "\n".
        ASSERT_TRUE(agent.readUntil(rule + "\r\n❯ \r\n" + rule));  // as wide as the terminal
        ASSERT_TRUE(agent.readUntil(kBox));
        // Typed keys are echoed in the box by the agent itself; Backspace takes one back.
        agent.type("hx\x7fi");
        // "h", "x", Backspace (0x7f) and "i" leave "hi", and the box must show it before Enter is
        // typed.
        ASSERT_TRUE(agent.readUntil("❯ hi"));
        agent.type("\r");
        ASSERT_TRUE(agent.readUntil("⏺ Echo: hi\r\n"));
        ASSERT_TRUE(agent.readUntil(kBox));
        agent.type("\x04");  // Ctrl-D on an empty line
        EXPECT_EQ(agent.wait(), kSuccess);
    }
    ::close(master);

    std::vector<Json> records = readLines(places.transcript(id));
    // The terminal run must leave the same records as a run on pipes: one prompt and one answer,
    // without the deleted "x".
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(text(*records[0].find("message"), "content"), "hi");
    EXPECT_TRUE(registrations(places).empty());
}

TEST(FakeAgent, AsksBeforeRunningACommandAndRunsItsHooks) {
    Places places;
    // Each hook adds one word to this file, so its lines show which hooks ran and in which order.
    const fs::path log = places.scratch.path() / "hooks.log";
    auto hook = [&](const std::string& word) {
        return Json::object({{"type", "command"}, {"command", "echo " + word + " >> '" + log.string() + "'"}});
    };
    // Without a matcher the key is left out, as for the events here that belong to no tool.
    auto group = [&](std::optional<std::string> matcher, const std::string& word) {
        Json entry = Json::object({{"hooks", Json::array({hook(word)})}});
        if (matcher) entry.asObject()->push_back({"matcher", *matcher});
        return entry;
    };
    // The matchers are tested along with the order: "Agent|Task" must not match the Bash tool, so
    // "never" must stay out of the log, while "*" must match it.
    Json settings = Json::object(
        {{"hooks", Json::object({{"UserPromptSubmit", Json::array({group(std::nullopt, "submit")})},
                                 {"PreToolUse", Json::array({group("Agent|Task", "never"), group("Bash", "pre")})},
                                 {"Notification", Json::array({group("permission_prompt", "blocked")})},
                                 {"PostToolUse", Json::array({group("*", "post")})},
                                 {"Stop", Json::array({group(std::nullopt, "stop")})}})}});
    const fs::path settingsFile = places.scratch.file("settings.json", *base::writeJson(settings));

    std::string id = newId();
    AgentRun agent(places, {"--session-id", id, "--settings", settingsFile.string()});
    ASSERT_TRUE(agent.readUntil(kBox));
    agent.type("run: echo hi\n");
    ASSERT_TRUE(agent.readUntil("Bash command"));
    // The first option is highlighted when the question appears, which the arrow keys below count
    // on.
    ASSERT_TRUE(agent.readUntil("Do you want to proceed?\n ❯ 1. Yes\n   2. Yes, and don't ask again for echo commands in "));
    ASSERT_TRUE(agent.readUntil("   3. No\n"));
    ASSERT_TRUE(agent.readUntil(" Esc to cancel · Tab to amend\n"));
    // The digit answers at once, without Enter.
    agent.type("1");
    ASSERT_TRUE(agent.readUntil("⏺ Ran: echo hi"));
    ASSERT_TRUE(agent.readUntil(kBox));

    // Down to "No", Tab to amend, and the instruction.
    agent.type("run: rm -r /\n");
    ASSERT_TRUE(agent.readUntil("Tab to amend"));
    // Two Downs go from option 1 to option 3, and Tab opens the line for the instruction. The
    // question is denied, so the command typed above is not run.
    agent.type("\x1b[B\x1b[B\t");
    ASSERT_TRUE(agent.readUntil(" ❯ 3. No"));
    agent.type("use printf\r");
    ASSERT_TRUE(agent.readUntil("⏺ Understood: use printf"));
    ASSERT_TRUE(agent.readUntil(kBox));
    agent.closeInput();
    EXPECT_EQ(agent.wait(), kSuccess);

    std::vector<Json> records = readLines(places.transcript(id));
    // Four records for each of the two turns: prompt, call, result and closing answer. The calls
    // are records 1 and 5, the results 2 and 6.
    ASSERT_EQ(records.size(), 8u);
    // Returns a copy of the message's first content block; records 0 and 4 hold plain strings and
    // have no such block.
    auto block = [&](std::size_t record) { return (*records[record].find("message")->find("content")->asArray())[0]; };
    EXPECT_EQ(text(block(1), "type"), "tool_use");
    EXPECT_EQ(text(block(1), "name"), "Bash");
    EXPECT_EQ(text(*block(1).find("input"), "command"), "echo hi");
    EXPECT_EQ(text(block(2), "type"), "tool_result");
    EXPECT_EQ(text(block(2), "tool_use_id"), text(block(1), "id"));
    // The line end that echo writes is not part of the recorded result.
    EXPECT_EQ(text(block(2), "content"), "hi");
    EXPECT_EQ(*block(2).find("is_error"), Json(false));
    EXPECT_EQ(*block(6).find("is_error"), Json(true));
    // Copied into a string, because block() returns a temporary that is gone after this statement.
    const std::string refusal = text(block(6), "content");
    EXPECT_NE(refusal.find("The user doesn't want to proceed with this tool use."), std::string::npos);
    EXPECT_TRUE(refusal.ends_with("the user said:\nuse printf")) << refusal;
    // The second turn has no "post": a denied command has not run, so the hook after the tool is
    // left out, while "stop" still ends the turn.
    EXPECT_EQ(base::readTextFile(log), "submit\npre\nblocked\npost\nstop\nsubmit\npre\nblocked\nstop\n");
}

}  // namespace
TEST(FakeAgent, AsksToTrustAFolderItsHomeDoesNotListAndStopsUnsureWhenAsked) {
    Places places;
    const fs::path log = places.scratch.path() / "hooks.log";
    Json hook = Json::object({{"type", "command"}, {"command", "echo trust >> '" + log.string() + "'"}});
    Json settings = Json::object(
        {{"hooks", Json::object({{"Notification", Json::array({Json::object({{"matcher", "trust_prompt"},
                                                                             {"hooks", Json::array({hook})}})})}})}});
    const fs::path settingsFile = places.scratch.file("settings.json", *base::writeJson(settings));
    // The file must exist for the question to come up, and being empty it lists no folder.
    places.scratch.file("claude home/fake-trust", "");

    {
        AgentRun agent(places, {"--session-id", newId(), "--settings", settingsFile.string()});
        ASSERT_TRUE(agent.readUntil("Is this a project you created or one you trust?"));
        ASSERT_TRUE(agent.readUntil("\u276F 1. Yes, I trust this folder\n   2. No, exit\n"));
        // Enter takes the highlighted option, which is "Yes" at the start.
        agent.type("\r");
        ASSERT_TRUE(agent.readUntil(kBox));
        agent.type("unsure: needs a person\n");
        // The lowercase prefix of the prompt comes back in capitals with the same reason behind
        // it.
        ASSERT_TRUE(agent.readUntil("UNSURE: needs a person"));
        agent.closeInput();
        EXPECT_EQ(agent.wait(), kSuccess);
    }
    // Exactly one line: the yes was stored once, in the form that the next start compares with its
    // own folder.
    EXPECT_EQ(base::readTextFile(places.home / "fake-trust"), places.work.string() + "\n");
    EXPECT_EQ(base::readTextFile(log), "trust\n");

    // Trusted now: no question. Elsewhere, choosing to exit ends the agent.
    {
        AgentRun agent(places, {"--session-id", newId()});
        // The box without any key typed shows that the stored line was found; a question would
        // still be waiting for an answer.
        ASSERT_TRUE(agent.readUntil(kBox));
        agent.closeInput();
        EXPECT_EQ(agent.wait(), kSuccess);
    }
    // The new list holds another folder only, so the question comes back for this one.
    fs::remove(places.home / "fake-trust");
    std::ofstream(places.home / "fake-trust") << "/elsewhere\n";
    AgentRun agent(places, {"--session-id", newId()});
    ASSERT_TRUE(agent.readUntil("2. No, exit"));
    agent.type("2");
    // Choosing to exit is a normal end with status 0, not an error.
    EXPECT_EQ(agent.wait(), kSuccess);
}

}  // namespace vexo::fakeagent
