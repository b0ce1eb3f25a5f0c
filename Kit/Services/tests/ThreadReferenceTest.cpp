// Tests of the resume command, the thread reference and the quoting they use.

#include "Kit/ThreadReference.h"

#include "Kit/Sessions.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vexo {
namespace {

// Pins the exact text of shell-quoted words, resume commands and session references by comparing
// whole strings. The quoting table comes first because the later commands are built from such
// words: a folder or thread id with a space turns up there in single quotes. The home directory is
// passed in as an argument, so shortening a path to ~ doesn't depend on the machine the tests run
// on. The tests share no state and can run in any order.
TEST(ThreadReference, ReadableShellQuoting) {
    // Plain words pass bare, accented and non-Latin letters included. An empty word, a space, a
    // quote, a leading ~, a $, a newline or a byte that isn't valid UTF-8 brings single quotes. A
    // quote inside closes the string, adds an escaped quote and opens it again.
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"my-app_1.2", "my-app_1.2"},
        {"a/b=c:d@e%f+g,h", "a/b=c:d@e%f+g,h"},
        {"Café-naïve", "Café-naïve"},
        {"caf\u00e9\u0301\u0663", "caf\u00e9\u0301\u0663"},
        {"日本語", "日本語"},
        {"my app", "'my app'"},
        {"it's", "'it'\\''s'"},
        {"~/x", "'~/x'"},
        {"$HOME", "'$HOME'"},
        {"a\nb", "'a\nb'"},
        {"bad\xff", "'bad\xff'"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(readableShellQuote(text), quoted) << text;
    // shellQuote quotes even a word that readableShellQuote leaves bare.
    EXPECT_EQ(shellQuote("Café"), "'Café'");
}

TEST(ThreadReference, ResumeCommandsAndHomeRelativePaths) {
    const std::string home = "/home/ada";
    // The ~ must stay outside the quotes or the shell would not expand it, hence ~/'my app'.
    // /home/adamant/app begins with the characters of /home/ada but doesn't lie below it, so a
    // bare prefix match would fail here.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"/home/ada", "cd ~ && claude --resume t-1"},
        {"/home/ada/my app", "cd ~/'my app' && claude --resume t-1"},
        {"/home/ada/src/app", "cd ~/src/app && claude --resume t-1"},
        {"/srv/app", "cd /srv/app && claude --resume t-1"},
        {"/srv/it's", "cd '/srv/it'\\''s' && claude --resume t-1"},
        {"/home/adamant/app", "cd /home/adamant/app && claude --resume t-1"},
        {std::nullopt, "claude --resume t-1"},
    };
    for (const auto& [folder, command] : cases) EXPECT_EQ(resumeCommand("claude", "t-1", folder, home), command);
    // The id is quoted too, so a space can't split it into two arguments.
    EXPECT_EQ(resumeCommand("claude", "a b", std::nullopt, home), "claude --resume 'a b'");
}

TEST(ThreadReference, EachAgentResumesWithItsOwnProgramAndNoIdReadsAsAnOption) {
    const std::string home = "/home/ada";
    // An id with a leading dash would be read as an option if it stood as a word of its own. For
    // claude and copilot it is joined on with =, for codex it follows --, which ends the options.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"claude", "t-1", "cd ~/app && claude --resume t-1"},
        {"codex", "t-1", "cd ~/app && codex resume t-1"},
        {"copilot", "t-1", "cd ~/app && copilot --session-id t-1"},
        {"claude", "-rf", "cd ~/app && claude --resume=-rf"},
        {"codex", "-rf", "cd ~/app && codex resume -- -rf"},
        {"copilot", "--help", "cd ~/app && copilot --session-id=--help"},
        {"claude", "-r f", "cd ~/app && claude --resume='-r f'"},
    };
    for (const auto& [agent, thread, command] : cases)
        EXPECT_EQ(resumeCommand(agent, thread, "/home/ada/app", home), command) << agent << " " << thread;
}

TEST(ThreadReference, ReferenceNamesWhatIsKnown) {
    const std::string home = "/home/ada";
    EXPECT_EQ(threadReference("Claude Code", "t-1", "Fix login", std::nullopt, std::nullopt, std::nullopt, home),
              "Claude Code session (id t-1): Fix login");
    // An empty name still counts as known and prints as "", where nullopt leaves the quotes out.
    EXPECT_EQ(threadReference("Claude Code", "t-1", "Fix login", "", "/home/ada/app", std::nullopt, home),
              "Claude Code session \"\" (id t-1): Fix login. Folder: ~/app");
    // Home is shortened in the transcript's path as well; /srv/app lies outside it and stays
    // absolute.
    EXPECT_EQ(threadReference("other", "t-1", "Fix login", "fixer", "/srv/app",
                              "/home/ada/.claude/projects/-srv-app/t-1.jsonl", home),
              "other session \"fixer\" (id t-1): Fix login. Folder: /srv/app. Transcript: "
              "~/.claude/projects/-srv-app/t-1.jsonl");
}

}  // namespace
}  // namespace vexo
