// Tests of the fake agent's command-line parsing.

#include "Arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::fakeagent {
namespace {

// Checks how parseArguments() sorts words into fields and which ones it refuses. parse() gives it
// writable pointers into its own copy of the words, which live until the call returns, and passes
// no program name in front.
Arguments parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return parseArguments(argv);
}

TEST(FakeAgentArguments, ReadsTheSessionOptionsAndOnePrompt) {
    Arguments a = parse({"--session-id", "S", "--mcp-config=/m.json", "--settings", "/s.json", "--model", "opus",
                         "--permission-mode", "plan", "--dangerously-skip-permissions", "--append-system-prompt=",
                         "do it"});
    EXPECT_EQ(a.sessionId, "S");
    EXPECT_EQ(a.mcpConfig, "/m.json");
    EXPECT_EQ(a.settings, "/s.json");
    EXPECT_EQ(a.model, "opus");
    EXPECT_EQ(a.permissionMode, "plan");
    // The "=" with nothing behind it gives an empty value; the next word, "do it", is not taken
    // for it and stays the prompt.
    EXPECT_EQ(a.appendSystemPrompt, "");
    EXPECT_TRUE(a.skipPermissions);
    EXPECT_EQ(a.prompt, "do it");
    // Counts words as given: "--model" and "opus" are two, "--mcp-config=/m.json" is one.
    EXPECT_EQ(a.all.size(), 12u);

    // After "--" a word is the prompt even when it starts with dashes.
    Arguments resumed = parse({"-r", "T", "--", "--not an option"});
    EXPECT_EQ(resumed.resume, "T");
    EXPECT_EQ(resumed.prompt, "--not an option");
    EXPECT_EQ(parse({"--resume", "--session-id"}).resume, "--session-id");  // a value is taken as it is
}

TEST(FakeAgentArguments, RefusesWhatTheAgentRefuses) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // The second case gives a value to an option that takes none, and the message repeats the
    // whole word, "=yes" included.
    for (const Case& c : {Case{{"--frobnicate"}, "error: unknown option '--frobnicate'"},
                          Case{{"--verbose=yes"}, "error: unknown option '--verbose=yes'"},
                          Case{{"--model"}, "error: option '--model' argument missing"},
                          Case{{"one", "two"}, "error: too many arguments; a prompt is given once"}}) {
        SCOPED_TRACE(c.words[0]);
        try {
            parse(c.words);
            // Without this line a case that parses without an exception would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace vexo::fakeagent
