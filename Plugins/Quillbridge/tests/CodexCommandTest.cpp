// Tests of the Codex launch command, run by /bin/sh against a stand-in program that records the
// arguments it receives: new and resumed threads, quoting, the permission modes and instructions.

#include "CodexCommand.h"

#include "Kit/URL.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace vexo::quillbridge {
namespace {

using Words = std::vector<std::string>;

// A "codex" that writes its arguments, NUL-separated, to a record file.
class RecordingCodex {
public:
    // The folder name "bin dir" has a space on purpose: the command only runs if the program's
    // path is quoted.
    RecordingCodex() {
        binary_ = folder_.file("bin dir/codex", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record().string() + "'\n");
        ::chmod(binary_.c_str(), 0755);
        // Only the path is set; no link file exists until bindLink() writes one, so a first run
        // sees an unlinked session.
        link_ = folder_.path() / "Application Support/VEXO/Codex/s1";
    }

    // Builds the command, runs it through the shell and returns the words the program received,
    // without the program's own name.
    Words run(const AgentRequest& request) {
        // An old record must not pass for the result of a run that wrote none.
        std::filesystem::remove(record());
        AgentProgram program = quillbridge::program(request, binary_.string(), link_, folder_ / "codex-home");
        // Kept for the tests to compare; the command itself is run without these variables.
        environment = program.environment;
        EXPECT_EQ(std::system(program.command.c_str()), 0) << program.command;
        std::ifstream in(record(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Words words;
        // Each word ends in a NUL, the last one too. For the bytes a, NUL, b, NUL the first pass
        // finds the end at 1 and goes on from 2, the second finds it at 3 and stops at 4. An empty
        // argument gives an empty word.
        for (std::size_t from = 0; from < bytes.size();) {
            std::size_t end = bytes.find('\0', from);
            words.push_back(bytes.substr(from, end - from));
            from = end + 1;
        }
        return words;
    }

    // The first line of the content is the thread's id, empty while unbound, and the second is the
    // folder.
    void bindLink(std::string_view content) { folder_.file("Application Support/VEXO/Codex/s1", content); }
    const testing::ScratchFolder& folder() const { return folder_; }

    std::map<std::string, std::string> environment;  // of the last program run

private:
    std::filesystem::path record() const { return folder_ / "record"; }

    testing::ScratchFolder folder_;
    std::filesystem::path binary_;
    std::filesystem::path link_;
};

AgentRequest newSession(std::optional<std::string> prompt) {
    AgentRequest request(SessionID("s1"), "/work/app", std::move(prompt), std::nullopt);
    request.mcp = URL("http://127.0.0.1:4100/mcp/s1");
    request.mcpKey = "0123abcd";
    return request;
}

// The key reaches Codex through its environment, by the name the command line gives.
TEST(CodexCommand, StartsANewThreadUntilTheLinkIsBoundThenResumesIt) {
    RecordingCodex codex;
    const Words fresh{"--no-daemon", "-c", "mcp_servers.vexo.url=\"http://127.0.0.1:4100/mcp/s1\"", "-c",
                      "mcp_servers.vexo.bearer_token_env_var=\"VEXO_MCP_KEY\"", "--", "fix tests"};
    EXPECT_EQ(codex.run(newSession("fix tests")), fresh);
    EXPECT_EQ(codex.environment, (std::map<std::string, std::string>{{"VEXO_MCP_KEY", "0123abcd"}}));

    // An empty first line is an unbound link, so the session still starts a new thread.
    codex.bindLink("\n/work/app\n");
    EXPECT_EQ(codex.run(newSession("fix tests")), fresh);

    codex.bindLink("019a-thread\n/work/app\n");
    Words resumed{"resume", "019a-thread"};
    // Resuming only puts two words in front; all the options and the prompt follow unchanged.
    resumed.insert(resumed.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(codex.run(newSession("fix tests")), resumed);
}

TEST(CodexCommand, PassesWordsExactly) {
    RecordingCodex codex;
    // Holds a single quote, a command substitution and double quotes, each of which the shell
    // would change or run if the prompt were not quoted.
    AgentRequest request = newSession("don't $(touch x) \"now\"");
    request.mcp.reset();
    // An empty model is still passed, as "-m" and an empty word, unlike a model that is not set.
    request.model = "";
    request.arguments = {"--search", "a b"};
    EXPECT_EQ(codex.run(request), (Words{"--no-daemon", "-m", "", "--search", "a b", "--", "don't $(touch x) \"now\""}));
    EXPECT_TRUE(codex.environment.empty()) << "no endpoint, no key";

    // An empty prompt adds neither the prompt nor the "--" before it.
    EXPECT_EQ(codex.run(AgentRequest(SessionID("s1"), "/work/app", "", std::nullopt)), Words{"--no-daemon"});
}

TEST(CodexCommand, FullAccessOnlyWhenPermissionsAreBypassed) {
    struct Case {
        std::optional<std::string> mode;
        Words options;
    };
    // Only the three modes with options change the command. "dontAsk" adds nothing, just like
    // "default" and no mode at all.
    const std::vector<Case> cases{
        {"bypassPermissions", {"--dangerously-bypass-approvals-and-sandbox"}},
        {"acceptEdits", {"--sandbox", "workspace-write", "--ask-for-approval", "on-request"}},
        {"plan", {"--sandbox", "read-only", "--ask-for-approval", "on-request"}},
        {"default", {}},
        {std::nullopt, {}},
        {"dontAsk", {}},
    };
    RecordingCodex codex;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.value_or("(none)"));
        AgentRequest request(SessionID("s1"), "/work/app", "go", std::nullopt);
        request.permissionMode = c.mode;
        Words expected{"--no-daemon"};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        expected.insert(expected.end(), {"--", "go"});
        EXPECT_EQ(codex.run(request), expected);
        codex.bindLink("t9\n/work/app\n");
        // The permission options must be passed when resuming too, so the same words are expected
        // after the two new ones.
        expected.insert(expected.begin(), {"resume", "t9"});
        EXPECT_EQ(codex.run(request), expected);
        // Without this the next case would find the link to t9 and resume it where a new thread is
        // expected.
        std::filesystem::remove(codex.folder() / "Application Support/VEXO/Codex/s1");
    }
}

TEST(CodexCommand, InstructionsGiveWayToTheUsersOwnSetting) {
    testing::ScratchFolder home;
    // In the raw string the backslashes are literal: the line break must arrive as a backslash and
    // an n, and each inner quote with a backslash before it.
    const Words encoded{"-c", R"(developer_instructions="Use a/b \"here\"\nthen stop")"};
    EXPECT_EQ(instructions("Use a/b \"here\"\nthen stop", home.path()), encoded);
    EXPECT_EQ(instructions("", home.path()), Words{});
    EXPECT_EQ(instructions(std::nullopt, home.path()), Words{});

    struct Case {
        std::string config;
        bool suppressed;
    };
    // An indented setting and one without spaces around the equals sign both count as the user's
    // own. A commented line and a longer key that merely ends in the same name do not.
    for (const Case& c : {Case{"model = \"o4\"\n  developer_instructions = \"mine\"\n", true},
                          Case{"developer_instructions=\"x\"", true},
                          Case{"# developer_instructions = \"off\"\nmodel = \"o4\"\n", false},
                          Case{"[profile]\nmy_developer_instructions = 1\n", false}}) {
        SCOPED_TRACE(c.config);
        home.file("config.toml", c.config);
        EXPECT_EQ(instructions("Be brief", home.path()).empty(), c.suppressed);
    }
}

}  // namespace
}  // namespace vexo::quillbridge
