// The whole road of an agent's tool call, with real processes in a temporary home: the terminal
// core, the engine and the `vexo` host start; a tools/call posted over HTTP to the engine reaches
// a test plug-in's tool (and the host's own) and its answer comes back.

#include "EndToEndFixture.h"

#include "Base/AgentKeys.h"
#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/TranscriptFolder.h"

namespace vexo::host {
namespace {

using testing::call;
using testing::EndToEnd;
using testing::resultText;

TEST_F(EndToEnd, AnAgentsToolCallReachesAPluginThroughTheEngineAndTheHost) {
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("remember");
    ASSERT_NE(port, 0) << log();

    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("remember", R"({"key":"colour","value":"teal"})"))),
              "remembered colour");
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("recall", R"({"key":"colour"})"))), "teal");
    std::string panes = resultText(post(port, "/mcp/s1", call("list_panes", "{}")));
    EXPECT_NE(panes.find("\"stages\""), std::string::npos) << panes;
    std::string missing = post(port, "/mcp/s1", call("recall", R"({"key":"size"})"));
    EXPECT_EQ(resultText(missing), "nothing is kept under size");
    EXPECT_NE(missing.find("\"isError\":true"), std::string::npos) << missing;
}

// A one-shot `vexo` beside the running application does not write the data folder beside it: a
// call goes through the application, so what it stores is still there after the application's
// next write and after both have stopped; a command that cannot go through it is refused.
TEST_F(EndToEnd, ACallBesideTheRunningHostGoesThroughItAndWhatItStoresStays) {
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("remember");
    ASSERT_NE(port, 0) << log();

    base::RunResult stored =
        vexoOnce({"call", "remember", "--session", "s1", "--args", R"({"key":"colour","value":"teal"})"});
    ASSERT_EQ(stored.status, 0) << stored.errorText();
    EXPECT_EQ(stored.outputText(), "remembered colour\n");
    // It went in as the session's agent does, with the session's key, made for it in the engine home.
    base::RunResult other =
        vexoOnce({"call", "remember", "--session", "s9", "--args", R"({"key":"shape","value":"round"})"});
    EXPECT_EQ(other.status, 0) << other.errorText();
    EXPECT_TRUE(base::readTextFile(base::AgentKeys::fileIn(temporary.path() / "home")).find("\"s9\"") != std::string::npos);
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("remember", R"({"key":"size","value":"large"})"))),
              "remembered size");
    base::RunResult listed = vexoOnce({"plugins"});
    EXPECT_EQ(listed.status, 3);
    EXPECT_NE(listed.errorText().find("VEXO is running on the data folder"), std::string::npos) << listed.errorText();
    EXPECT_NE(listed.errorText().find("can't run beside it"), std::string::npos) << listed.errorText();

    // Started again to be shown, as a running application is brought forward: the running one's
    // workbench opens in the browser (a recording xdg-open stands in for the desktop).
    const std::filesystem::path programs = temporary.path() / "programs";
    const std::filesystem::path opened = temporary.path() / "opened.txt";
    std::filesystem::create_directories(programs);
    base::writeFileAtomically(programs / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n",
                              {.mode = 0755});
    const base::Environment plain = environment;
    environment["PATH"] = programs.string() + ":" + environment["PATH"];
    environment["DISPLAY"] = ":99";
    base::RunResult shown = vexoOnce({"--open"});
    environment = plain;
    EXPECT_EQ(shown.status, 0) << shown.errorText();
    const std::string token =
        base::parseJson(base::readTextFile(temporary.path() / "home" / "front.json")).stringAt("token").value_or("none");
    EXPECT_NE(shown.outputText().find("already; its workbench is at http://127.0.0.1:"), std::string::npos) << shown.outputText();
    EXPECT_NE(shown.outputText().find("/?token=" + token), std::string::npos) << shown.outputText();
    const std::filesystem::path page = temporary.path() / "home" / "workbench.html";
    EXPECT_EQ(base::readTextFile(opened), page.string() + "\n");
    EXPECT_NE(base::readTextFile(page).find("token=" + token), std::string::npos);

    ASSERT_TRUE(stopHost()) << log();
    for (const auto& [key, value] : {std::pair{"colour", "teal"}, std::pair{"size", "large"}}) {
        base::RunResult recalled =
            vexoOnce({"call", "recall", "--session", "s1", "--args", R"({"key":")" + std::string(key) + "\"}"});
        EXPECT_EQ(recalled.status, 0) << recalled.errorText();
        EXPECT_EQ(recalled.outputText(), std::string(value) + "\n");
    }
}

// The threads plug-in reads the agent's transcripts under CLAUDE_CONFIG_DIR and answers list_threads.
TEST_F(EndToEnd, AnAgentListsTheThreadsOfAProjectThroughTheEngine) {
    const std::filesystem::path project = temporary.path() / "app";
    std::filesystem::create_directories(project / ".git");
    const std::filesystem::path transcript =
        *base::transcriptPath("5f0c2a9e-1111-4222-8333-944445555666", project.string(), temporary.path() / "claude");
    std::filesystem::create_directories(transcript.parent_path());
    base::writeFileAtomically(transcript,
                        R"({"type":"user","cwd":")" + project.string() +
                            R"(","promptSource":"typed","message":{"role":"user","content":"Make the build faster"}})"
                            "\n"
                            R"({"type":"ai-title","aiTitle":"Faster builds"})"
                            "\n");
    link("libStrands.so");
    std::uint16_t port = startSystem("list_threads");
    ASSERT_NE(port, 0) << log();

    std::string text = resultText(post(port, "/mcp/s1", call("list_threads", R"({"project":")" + project.string() + "\"}")));
    EXPECT_NE(text.find("5f0c2a9e"), std::string::npos) << text;
    EXPECT_NE(text.find("Faster builds"), std::string::npos) << text;
    EXPECT_NE(text.find("Make the build faster"), std::string::npos) << text;
}

}  // namespace
}  // namespace vexo::host
