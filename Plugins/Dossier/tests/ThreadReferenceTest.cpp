// Tests of the resume command, the thread reference and the quoting they use.

#include "ThreadReference.h"

#include <gtest/gtest.h>

namespace vexo::dossier {
namespace {

// Checks the text a user copies: the shell command that resumes a thread and the sentence that
// refers to it. Both shorten paths under the home folder to a tilde, and the command also quotes
// what the shell would otherwise interpret. The home folder is passed in, so the results do not
// depend on who runs the tests.
TEST(ThreadReference, ShellQuoting) {
    // A single quote closes the quoting, is escaped and opens it again. Letters outside ASCII stay
    // bare, but a byte that is not valid UTF-8 forces quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"my-app_1.2", "my-app_1.2"},
        {"a/b=c:d@e%f+g,h", "a/b=c:d@e%f+g,h"},
        {"Café-naïve", "Café-naïve"},
        {"日本語", "日本語"},
        {"my app", "'my app'"},
        {"it's", "'it'\\''s'"},
        {"~/x", "'~/x'"},
        {"$HOME", "'$HOME'"},
        {"a\nb", "'a\nb'"},
        {"bad\xff", "'bad\xff'"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(shellQuote(text), quoted) << text;
}

TEST(ThreadReference, ResumeCommandsAndHomeRelativePaths) {
    const std::string home = "/home/ada";
    // The tilde stays outside the quotes, since a shell does not expand a quoted one.
    // "/home/adamant" begins with the same letters as home but does not lie under it, so it stays
    // whole.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"/home/ada", "cd ~ && claude --resume t-1"},
        {"/home/ada/my app", "cd ~/'my app' && claude --resume t-1"},
        {"/home/ada/src/app", "cd ~/src/app && claude --resume t-1"},
        {"/srv/app", "cd /srv/app && claude --resume t-1"},
        {"/home/adamant/app", "cd /home/adamant/app && claude --resume t-1"},
        {std::nullopt, "claude --resume t-1"},
    };
    for (const auto& [folder, command] : cases) EXPECT_EQ(resumeCommand("t-1", folder, home), command);
    EXPECT_EQ(resumeCommand("a b", std::nullopt, home), "claude --resume 'a b'");
    EXPECT_EQ(tilde("/home/ada", home), "~");
    EXPECT_EQ(tilde("/home/ada/x y", home), "~/x y");
    EXPECT_EQ(tilde("/home/adamant", home), "/home/adamant");
}

TEST(ThreadReference, ReferenceNamesWhatIsKnown) {
    const std::string home = "/home/ada";
    EXPECT_EQ(threadReference("t-1", "Fix login", std::nullopt, std::nullopt, std::nullopt, home),
              "Claude Code session (id t-1): Fix login");
    // An empty name is still a name and prints as a pair of quotes; only an absent one is left
    // out.
    EXPECT_EQ(threadReference("t-1", "Fix login", "", "/home/ada/app", std::nullopt, home),
              "Claude Code session \"\" (id t-1): Fix login. Folder: ~/app");
    EXPECT_EQ(threadReference("t-1", "Fix login", "fixer", "/srv/app", "/home/ada/.claude/projects/-srv-app/t-1.jsonl", home),
              "Claude Code session \"fixer\" (id t-1): Fix login. Folder: /srv/app. Transcript: "
              "~/.claude/projects/-srv-app/t-1.jsonl");
}

}  // namespace
}  // namespace vexo::dossier
