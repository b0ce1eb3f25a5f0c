// Tests of finding transcripts on real folders in a temporary home: Claude Code by folder key, by
// resolved links and anywhere; Codex through link files; ids that are no plain file name.

#include "Transcripts/Locate.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vexo::transcripts {
namespace {

namespace fs = std::filesystem;
using vexo::testing::ScopedEnvironment;

struct LocateHome : ::testing::Test {
    vexo::testing::ScratchFolder home;
    ScopedEnvironment homeVariable{"HOME", home.path().string()};
    ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", (home.path() / "claude").string()};
    ScopedEnvironment codex{"CODEX_HOME", (home.path() / "codex").string()};
    ScopedEnvironment data{"XDG_DATA_HOME", (home.path() / "data").string()};

    fs::path write(const fs::path& relative, const std::string& text = "{}\n") {
        fs::create_directories((home.path() / relative).parent_path());
        return home.file(relative.string(), text);
    }
};

TEST_F(LocateHome, HomesIgnoreEmptyVariables) {
    ScopedEnvironment emptyClaude("CLAUDE_CONFIG_DIR", "");
    ScopedEnvironment emptyCodex("CODEX_HOME", "");
    EXPECT_EQ(Locate::claudeHome(), home.path() / ".claude");
    EXPECT_EQ(Locate::codexHome(), home.path() / ".codex");
    EXPECT_EQ(Locate::dir("/Users/ann/My Project.beta"), "-Users-ann-My-Project-beta");
    EXPECT_EQ(Locate::dir("/a/caf\xC3\xA9"), Locate::dir("/a/cafe\xCC\x81"));
}

TEST_F(LocateHome, ClaudeTranscriptByFolderByLinkOrAnywhere) {
    fs::path real = home.folder("work/app");
    fs::create_symlink(real, home.path() / "link");
    fs::path byReal = write("claude/projects/" + Locate::dir(real.string()) + "/t1.jsonl");
    EXPECT_EQ(Locate::claude("t1", real.string()), byReal);
    EXPECT_EQ(Locate::claude("t1", (home.path() / "link").string(), false), byReal);  // the second candidate

    fs::path elsewhere = write("claude/projects/-other/t2.jsonl");
    EXPECT_EQ(Locate::claude("t2", real.string(), false), std::nullopt);
    EXPECT_EQ(Locate::claude("t2", real.string(), true), elsewhere);
    EXPECT_EQ(Locate::claude("t2", std::nullopt), elsewhere);
    EXPECT_EQ(Locate::log("t2", std::nullopt, std::nullopt, true), (Located{elsewhere, "claude"}));
}

TEST_F(LocateHome, CodexRolloutThroughItsLink) {
    fs::path rollout = write("codex/sessions/2025/06/01/rollout-2025-06-01-c0de.jsonl");
    fs::path archived = write("codex/archived_sessions/rollout-x-t9.jsonl");
    // A link names the Codex thread of a host session.
    write("data/VEXO/Codex/s1", "c0de\n/w/app\n");
    EXPECT_EQ(Locate::codex("s1"), rollout);
    // A link with an empty first line: the Codex thread is not known yet, whatever else exists.
    write("data/VEXO/Codex/c0de", "\n/w/app\n");
    EXPECT_EQ(Locate::codex("c0de"), std::nullopt);
    // Without a link the thread id is the Codex id; archived rollouts come last.
    EXPECT_EQ(Locate::codex("t9"), archived);

    EXPECT_EQ(Locate::log("s1", std::nullopt, std::nullopt, false), std::nullopt);  // Codex only everywhere
    EXPECT_EQ(Locate::log("s1", std::nullopt, std::nullopt, true), (Located{rollout, "codex"}));
    EXPECT_EQ(Locate::log("s1", "claude", std::nullopt, true), std::nullopt);
    EXPECT_EQ(Locate::log("s1", "codex", std::nullopt, false), std::nullopt);
    EXPECT_EQ(Locate::log("s1", "copilot", std::nullopt, true), (Located{rollout, "codex"}));
}

TEST_F(LocateHome, IdsThatAreNoPlainNameFindNothing) {
    write("claude/projects/-x/..jsonl");
    write("data/VEXO/Codex/evil", "c0de\n");
    write("codex/sessions/r-c0de.jsonl");
    for (std::string id : {"", ".", "..", "../data/VEXO/Codex/evil", "a/b"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Locate::log(id, std::nullopt, std::nullopt, true), std::nullopt);
    }
}

}  // namespace
}  // namespace vexo::transcripts
