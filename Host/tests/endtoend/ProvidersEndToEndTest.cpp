// Codex and Copilot CLI threads beside Claude Code's, end to end: the engine, the host with the
// threads plug-in and both provider plug-ins, and the fake CLIs as "codex" and "copilot" in a
// folder at the head of PATH, as `scripts/run` finds a person's own. Sessions are started, listed,
// sent to, resumed and deleted through the engine's MCP tools, as an agent would; each CLI calls the
// tools itself with the key VEXO handed it.

#include "EndToEndFixture.h"

#include "Base/JsonLines.h"
#include "TestSupport/FakeAgents.h"

namespace vexo::host {
namespace {

using testing::call;
using testing::EndToEnd;
using testing::resultText;

// The session id in spawn_session's answer "Started session <id> (<agent>) in <folder>.".
std::string startedSession(const std::string& answer) {
    const std::string lead = "Started session ";
    if (!answer.starts_with(lead)) return "";
    return answer.substr(lead.size(), answer.find(' ', lead.size()) - lead.size());
}

// The fake's records of its starts, oldest first.
std::vector<base::Json> fakeRecords(const std::filesystem::path& file) {
    std::vector<base::Json> records;
    try {
        std::string text = base::readTextFile(file);
        base::JsonLineReader lines(text);
        while (lines.next()) records.push_back(lines.parse());
    } catch (const std::exception&) {
        // None yet.
    }
    return records;
}

std::string textOf(const base::Json& record, std::string_view key) {
    const base::Json* value = record.find(key);
    return value && value->asString() ? *value->asString() : "";
}

TEST_F(EndToEnd, CodexAndCopilotThreadsAreListedResumedAndDeletedThroughTheEngine) {
    const std::filesystem::path project = temporary.path() / "app";
    std::filesystem::create_directories(project / ".git");
    const std::filesystem::path bin = vexo::testing::linkFakeAgents(temporary.path() / "bin");
    environment["PATH"] = bin.string() + ":" + environment["PATH"];
    environment["HOME"] = (temporary.path() / "user").string();
    std::filesystem::create_directories(temporary.path() / "user");
    environment["CODEX_HOME"] = (temporary.path() / "codex").string();
    environment["COPILOT_HOME"] = (temporary.path() / "copilot").string();
    environment["SHELL"] = "/bin/sh";
    // The CLIs' homes exist, as after their installation: the host watches them from its start.
    std::filesystem::create_directories(temporary.path() / "codex");
    std::filesystem::create_directories(temporary.path() / "copilot");
    link("libStrands.so");
    link("libQuillbridge.so");
    link("libWingman.so");
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("list_threads");
    ASSERT_NE(port, 0) << log();

    auto spawn = [&](const std::string& agent, const std::string& prompt) {
        return startedSession(resultText(post(
            port, "/mcp/s1",
            call("spawn_session", R"({"agent":")" + agent + R"(","folder":")" + project.string() +
                                      R"(","prompt":")" + prompt + "\"}"))));
    };
    const std::string codex = spawn("codex", "fix the tests");
    const std::string copilot = spawn("copilot", "write the docs");
    ASSERT_FALSE(codex.empty()) << log();
    ASSERT_FALSE(copilot.empty()) << log();

    auto listed = [&] {
        return resultText(post(port, "/mcp/s1", call("list_threads", R"({"project":")" + project.string() + "\"}")));
    };
    std::string threads;
    bool both = eventually([&] {
        threads = listed();
        return threads.find("fix the tests\t[codex]") != std::string::npos &&
               threads.find("write the docs\t[copilot]") != std::string::npos;
    });
    ASSERT_TRUE(both) << threads << "\n" << log();
    EXPECT_NE(threads.find(codex.substr(0, 8)), std::string::npos) << threads;
    EXPECT_NE(threads.find(copilot.substr(0, 8)), std::string::npos) << threads;

    // A message to the running Codex session is typed into its terminal: a second turn of the same thread.
    const std::filesystem::path codexRecords = temporary.path() / "codex/fake-codex/invocations.jsonl";
    std::string sent =
        resultText(post(port, "/mcp/s1", call("send_to_thread", R"({"thread":")" + codex + R"(","text":"once more"})")));
    EXPECT_TRUE(sent.starts_with("Sent")) << sent;
    EXPECT_TRUE(eventually([&] { return listed().find("last asked: once more") != std::string::npos; })) << listed();
    std::vector<base::Json> starts = fakeRecords(codexRecords);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(textOf(starts[0], "command"), "new");
    const std::string codexThread = textOf(starts[0], "threadId");

    // The thread's line in the listing, from its id to the line's end.
    auto line = [&](const std::string& id) {
        std::string all = listed();
        std::size_t at = all.find(id.substr(0, 8) + "\t");
        return at == std::string::npos ? std::string() : all.substr(at, all.find('\n', at) - at);
    };
    auto stopped = [&](const std::string& id) { return line(id).find("\tstopped\t") != std::string::npos; };
    auto send = [&](const std::string& thread, const std::string& text) {
        return resultText(post(port, "/mcp/s1", call("send_to_thread", R"({"thread":")" + thread + R"(","text":")" + text + "\"}")));
    };

    // Each agent calls VEXO's tools the way its CLI does, with the key VEXO handed it: Codex from
    // the variable its settings name, Copilot from the configuration file it was given.
    for (const auto& [thread, agent] : {std::pair{codex, "codex"}, std::pair{copilot, "copilot"}}) {
        SCOPED_TRACE(agent);
        EXPECT_TRUE(send(thread, "mcp: remember {\\\"key\\\":\\\"via-" + std::string(agent) + "\\\",\\\"value\\\":\\\"" +
                                     agent + "\\\"}")
                        .starts_with("Sent"));
        auto recalled = [&] {
            return resultText(post(port, "/mcp/s1", call("recall", R"({"key":"via-)" + std::string(agent) + "\"}")));
        };
        EXPECT_TRUE(eventually([&] { return recalled() == agent; })) << recalled() << "\n" << log();
    }

    // Once the agent quits, its ended terminal is no running session: the thread reads as stopped,
    // and a message resumes it in a new session, under the same id, with the Codex thread resumed.
    EXPECT_TRUE(send(codex, "/exit").starts_with("Sent"));
    ASSERT_TRUE(eventually([&] { return stopped(codex); })) << line(codex) << "\n" << log();
    sent = send(codex, "back again");
    EXPECT_TRUE(sent.starts_with("Resumed")) << sent << "\n" << log();
    EXPECT_TRUE(eventually([&] { return line(codex).find("\tidle\t") != std::string::npos; })) << line(codex);
    EXPECT_TRUE(eventually([&] { return listed().find("last asked: back again") != std::string::npos; })) << listed();
    starts = fakeRecords(codexRecords);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(textOf(starts[1], "command"), "resume");
    EXPECT_EQ(textOf(starts[1], "threadId"), codexThread);
    EXPECT_EQ(count(listed(), "[codex]"), 1u) << listed();

    // Deleting the thread, as the threads list does once its session ended, archives it off the list.
    EXPECT_TRUE(send(codex, "/exit").starts_with("Sent"));
    ASSERT_TRUE(eventually([&] { return stopped(codex); })) << line(codex);
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("delete_thread", R"({"agent":"codex","thread":")" + codex + "\"}"))),
              "deleted");
    starts = fakeRecords(codexRecords);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(textOf(starts[2], "command"), "archive");
    EXPECT_EQ(textOf(starts[2], "threadId"), codexThread);
    EXPECT_TRUE(eventually([&] { return listed().find("[codex]") == std::string::npos; })) << listed();
    EXPECT_NE(listed().find("write the docs\t[copilot]"), std::string::npos) << listed();
}

}  // namespace
}  // namespace vexo::host
