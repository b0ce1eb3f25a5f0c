// Tests of the Claude Code home, the transcript folder key and transcript paths.

#include "Base/TranscriptFolder.h"

#include <gtest/gtest.h>

#include "TestSupport/ScopedEnvironment.h"

namespace vexo::base {
namespace {

using vexo::testing::ScopedEnvironment;

TEST(TranscriptFolder, HomeFollowsClaudeConfigDir) {
    ScopedEnvironment home("HOME", "/home/tester");
    {
        ScopedEnvironment dir("CLAUDE_CONFIG_DIR", std::nullopt);
        EXPECT_EQ(claudeHome(), "/home/tester/.claude");
    }
    {
        ScopedEnvironment dir("CLAUDE_CONFIG_DIR", "");
        EXPECT_EQ(claudeHome(), "/home/tester/.claude");
    }
    {
        ScopedEnvironment dir("CLAUDE_CONFIG_DIR", "~/claude-alt/");
        EXPECT_EQ(claudeHome(), "~/claude-alt/");  // as written: no tilde expansion
    }
}

TEST(TranscriptFolder, CodexHomeFollowsCodexHomeAndLinksLiveInTheDataFolder) {
    ScopedEnvironment home("HOME", "/home/tester");
    ScopedEnvironment data("XDG_DATA_HOME", "/data");
    {
        ScopedEnvironment dir("CODEX_HOME", "");
        EXPECT_EQ(codexHome(), "/home/tester/.codex");
    }
    {
        ScopedEnvironment dir("CODEX_HOME", "/opt/codex");
        EXPECT_EQ(codexHome(), "/opt/codex");
    }
    EXPECT_EQ(codexLinkFolder(), "/data/VEXO/Codex");
}

TEST(TranscriptFolder, KeyReplacesEveryCharacterButASCIILettersAndDigits) {
    struct Case {
        std::string folder;
        std::string key;
    };
    const Case cases[] = {
        {"/Users/a/my.app", "-Users-a-my-app"},
        {"/Users/a/my app_2-x", "-Users-a-my-app-2-x"},
        {"/srv/code/", "-srv-code-"},                        // a trailing slash is kept
        {"/home/caf\xC3\xA9", "-home-caf-"},                 // precomposed é
        {"/home/cafe\xCC\x81", "-home-caf-"},                // e with a combining accent: one character
        {"/x/\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "-x--"},  // a ZWJ sequence is one character
        {"/a\r\nb", "-a-b"},                                 // CR LF is one character
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(transcriptFolderKey(c.folder), c.key);
    }
    // A slash and a dot in the same place share one key.
    EXPECT_EQ(transcriptFolderKey("/a/b.c"), transcriptFolderKey("/a/b/c"));
}

TEST(TranscriptFolder, PathsOnlyForPlainThreadIDs) {
    EXPECT_EQ(transcriptPath("abc-123", "/w/app", "/h"), std::filesystem::path("/h/projects/-w-app/abc-123.jsonl"));
    using namespace std::string_view_literals;
    for (std::string_view id : {""sv, "."sv, ".."sv, "../x"sv, "a/b"sv, "/abs"sv, "a\0b"sv}) {
        SCOPED_TRACE(std::string(id));
        EXPECT_FALSE(isPlainThreadID(id));
        EXPECT_FALSE(transcriptPath(id, "/w/app", "/h"));
    }
    EXPECT_TRUE(isPlainThreadID("..."));
    EXPECT_TRUE(isPlainThreadID(".hidden"));
}

}  // namespace
}  // namespace vexo::base
