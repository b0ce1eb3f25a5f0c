// Tests of the Copilot CLI launch command, run by /bin/sh against a stand-in program that records
// its arguments and the variables it was given.

#include "CopilotCommand.h"

#include "Kit/URL.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vexo::wingman {
namespace {

using Words = std::vector<std::string>;

// Runs a built launch command in a real shell against a script that writes down what it received,
// so quoting is judged by its effect and not by the command's text. run exports the program's
// environment, executes the command and splits the record at its NUL bytes, which keeps spaces,
// quotes and empty arguments intact. The script, its record and the folder holding them live as
// long as the object; each run overwrites the record, so one object can serve several runs. The
// space in "bin dir" also tests how the binary's path is quoted.
class RecordingCopilot {
public:
    RecordingCopilot() {
        binary_ = folder_.file("bin dir/copilot",
                               "#!/bin/sh\nprintf '%s\\0' \"ALLOW=$COPILOT_ALLOW_ALL\" \"DIRS=$COPILOT_CUSTOM_INSTRUCTIONS_DIRS\" "
                               "\"$@\" > '" + (folder_ / "record").string() + "'\n");
        ::chmod(binary_.c_str(), 0755);
    }

    // The recorded words: ALLOW=..., DIRS=..., then the arguments.
    Words run(const AgentRequest& request, const std::optional<std::filesystem::path>& instructions = std::nullopt,
              const std::string& inherited = "") {
        AgentProgram program = wingman::program(request, binary_.string(), instructions);
        std::string command = inherited;
        // These exports come after `inherited`, in the order a user's own shell setting would
        // precede the launch.
        for (const auto& [name, value] : program.environment) command += "export " + name + "=" + shellQuote(value) + "; ";
        command += program.command;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(folder_ / "record", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Words words;
        for (std::size_t from = 0; from < bytes.size();) {
            std::size_t end = bytes.find('\0', from);
            // The script ends each word with a NUL, so "a", "" and "b" are stored as a, NUL, NUL,
            // b, NUL and the empty word is kept.
            words.push_back(bytes.substr(from, end - from));
            from = end + 1;
        }
        return words;
    }

    const testing::ScratchFolder& folder() const { return folder_; }

private:
    testing::ScratchFolder folder_;
    std::filesystem::path binary_;
};

TEST(CopilotCommand, OneFormForNewAndResumedSessions) {
    RecordingCopilot copilot;
    AgentRequest request(SessionID("0a1b2c3d-0000-4000-8000-000000000001"), "/work/app", "", std::nullopt);
    // The empty prompt given above adds no --interactive argument.
    EXPECT_EQ(copilot.run(request), (Words{"ALLOW=", "DIRS=", "--session-id", "0a1b2c3d-0000-4000-8000-000000000001"}));

    // The endpoint and its key reach the CLI in the host's file; the key is on no command line.
    request.mcp = URL("http://127.0.0.1:4100/mcp/s1");
    request.mcpKey = "0123abcd";
    request.mcpConfig = "/data/Agents/s1 x.mcp.json";
    // An empty model is not the same as none: it must arrive as "--model" followed by an empty
    // word.
    request.model = "";
    request.arguments = {"--add-dir", "/tmp/a b"};
    request.prompt = "don't stop";
    EXPECT_EQ(copilot.run(request),
              (Words{"ALLOW=", "DIRS=", "--session-id", "0a1b2c3d-0000-4000-8000-000000000001", "--additional-mcp-config",
                     "@/data/Agents/s1 x.mcp.json", "--allow-all-mcp-server-instructions", "--model", "", "--add-dir",
                     "/tmp/a b", "--interactive=don't stop"}));
}

TEST(CopilotCommand, FullAccessOnlyWhenPermissionsAreBypassed) {
    struct Case {
        std::optional<std::string> mode;
        Words options;
        std::string allow;
    };
    // Only the three modes with options change the command; "default", no mode and the
    // unrecognised "dontAsk" must give the same plain launch.
    const std::vector<Case> cases{
        {"bypassPermissions", {"--yolo"}, "true"},
        {"acceptEdits", {"--allow-tool=write"}, ""},
        {"plan", {"--plan"}, ""},
        {"default", {}, ""},
        {std::nullopt, {}, ""},
        {"dontAsk", {}, ""},
    };
    RecordingCopilot copilot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.value_or("(none)"));
        AgentRequest request(SessionID("s"), "/work/app", "go", std::nullopt);
        request.permissionMode = c.mode;
        // The mode's options belong between the session id and the prompt, and since whole lists
        // are compared, an extra or misplaced word fails too.
        Words expected{"ALLOW=" + c.allow, "DIRS=", "--session-id", "s"};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        expected.push_back("--interactive=go");
        EXPECT_EQ(copilot.run(request), expected);
    }
}

TEST(CopilotCommand, InstructionsFolderJoinsTheUsersOwn) {
    RecordingCopilot copilot;
    AgentRequest request(SessionID("s"), "/work/app", std::nullopt, std::nullopt);
    // A space, a variable, backquotes, double quotes and a backslash would each be altered by the
    // shell if the path were not quoted properly.
    std::filesystem::path folder = "/data/VEXO/Copilot/in $HOME `x` \"q\" \\";
    EXPECT_EQ(copilot.run(request, folder)[1], "DIRS=" + folder.string());
    // The user's value exists only in the shell that runs the command, so the join must happen
    // there; the user's folder comes first, then a comma.
    EXPECT_EQ(copilot.run(request, folder, "export COPILOT_CUSTOM_INSTRUCTIONS_DIRS=/mine; ")[1],
              "DIRS=/mine," + folder.string());
}

}  // namespace
}  // namespace vexo::wingman
