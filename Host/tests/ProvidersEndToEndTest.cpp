// Codex and Copilot CLI threads beside Claude Code's, end to end: the engine, the host with the
// threads plug-in and both provider plug-ins, and the fake CLIs installed where a person's own
// would be ($HOME/.local/bin). Sessions are started, listed and sent to through the engine's MCP
// tools, as an agent would.

#include "EndToEndFixture.h"

#include "Base/JsonLines.h"
#include "TestSupport/FakeAgents.h"

namespace vexo::host {
namespace {

using testing::call;
using testing::EndToEnd;
using testing::post;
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

TEST_F(EndToEnd, CodexAndCopilotThreadsAreListedThroughTheEngineBesideEachOther) {
    const std::filesystem::path project = temporary.path() / "app";
    std::filesystem::create_directories(project / ".git");
    const std::filesystem::path user = temporary.path() / "user";
    vexo::testing::linkFakeAgents(user / ".local/bin");
    environment["HOME"] = user.string();
    environment["CODEX_HOME"] = (temporary.path() / "codex").string();
    environment["COPILOT_HOME"] = (temporary.path() / "copilot").string();
    environment["SHELL"] = "/bin/sh";
    // The CLIs' homes exist, as after their installation: the host watches them from its start.
    std::filesystem::create_directories(temporary.path() / "codex");
    std::filesystem::create_directories(temporary.path() / "copilot");
    link("libStrands.so");
    link("libQuillbridge.so");
    link("libWingman.so");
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
}

}  // namespace
}  // namespace vexo::host
