// The agent check where threads find `claude` (the program's PATH, then the login shell's), with a
// `claude` in the temporary home's .local/bin or in a folder on PATH alone, and the install command
// setting.

#include "WelcomeFixture.h"

namespace vexo::doorstep::testing {
namespace {

struct CheckCase {
    std::string_view name;
    std::string script;
    ClaudeCheck expected;
    std::string logged;
};

TEST_F(WelcomeFixture, TheCheckTakesTheFirstWordOfASuccessfulAnswer) {
    const std::vector<CheckCase> cases{
        {"version", "[ \"$1\" = --version ] && echo '2.1.0 (Claude Code)'", ClaudeCheck::found("2.1.0"), "2.1.0"},
        {"blank output", "echo '   '", ClaudeCheck::missing(), ""},
        {"exit 1", "echo '2.1.0 (Claude Code)'; exit 1", ClaudeCheck::missing(), "missing"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeClaude(c.script);
        host->logLines.clear();
        auto model = makeModel();
        EXPECT_EQ(waitForCheck(*model), c.expected);
        ASSERT_EQ(host->logLines.size(), 1u);
        EXPECT_EQ(host->logLines[0].event, "welcome.claude");
        EXPECT_EQ(host->logLines[0].message, c.logged);
    }
}

TEST_F(WelcomeFixture, AClaudeOnTheProgramsOwnPathIsFoundThoughTheLoginShellKnowsNone) {
    // Threads start "claude" from this PATH; a login shell's start-up files may set another.
    vexo::testing::ScratchFolder programs;
    {
        std::ofstream out(programs.path() / "claude");
        out << "#!/bin/sh\necho '2.2.0 (Claude Code)'\n";
    }
    std::filesystem::permissions(programs.path() / "claude", std::filesystem::perms::owner_all);
    const char* inherited = std::getenv("PATH");
    vexo::testing::ScopedEnvironment path{"PATH", programs.path().string() + ":" + (inherited ? inherited : "/usr/bin:/bin")};
    auto model = makeModel();
    EXPECT_EQ(waitForCheck(*model), ClaudeCheck::found("2.2.0"));
}

TEST_F(WelcomeFixture, AProgramThatHangsEndsAtTheTimeOutAsMissing) {
    writeClaude("exec sleep 600");
    auto model = makeModel(0.3);
    EXPECT_EQ(waitForCheck(*model), ClaudeCheck::missing());
}

// Unloading the plug-in disposes its scope, which stops the program a running check waits on: what
// that program left says nothing about Claude Code, so the check ends unanswered, shown and logged
// neither as found nor as missing.
TEST_F(WelcomeFixture, ACheckStoppedByUnloadingThePlugInIsDropped) {
    auto model = makeModel();
    ASSERT_EQ(waitForCheck(*model), ClaudeCheck::missing());
    // The scope's holders while no check runs; a running check holds it too until it has ended.
    const long atRest = scope.use_count();
    const std::filesystem::path started = home.path() / "started";
    writeClaude("touch '" + started.string() + "'; exec sleep 600");
    host->logLines.clear();
    model->checkClaude();
    ASSERT_TRUE(fixture.loop.runUntil([&] { return std::filesystem::exists(started); }, vexo::testing::kGiveUp));
    ASSERT_GT(scope.use_count(), atRest);

    scope->dispose();
    ASSERT_TRUE(fixture.loop.runUntil([&] { return scope.use_count() <= atRest; }, vexo::testing::kGiveUp));
    EXPECT_EQ(model->claude.peek(), ClaudeCheck::checking());
    for (const auto& line : host->logLines) EXPECT_NE(line.event, "welcome.claude") << line.message;
}

TEST_F(WelcomeFixture, CheckingAgainStartsOverFromChecking) {
    auto model = makeModel();
    EXPECT_EQ(waitForCheck(*model), ClaudeCheck::missing());
    writeClaude("echo '2.1.0 (Claude Code)'");
    model->checkClaude();
    EXPECT_EQ(model->claude.peek(), ClaudeCheck::checking());
    EXPECT_EQ(waitForCheck(*model), ClaudeCheck::found("2.1.0"));
}

TEST_F(WelcomeFixture, TheInstallCommandSettingReplacesTheBuiltInLineUnlessEmpty) {
    auto model = makeModel();
    const std::string builtIn = "curl -fsSL https://claude.ai/install.sh | bash";
    EXPECT_EQ(model->installCommand(), builtIn);
    host->changeSetting("welcome", "installCommand", SettingValue::string("npm i -g claude"));
    EXPECT_EQ(model->installCommand(), "npm i -g claude");
    host->changeSetting("welcome", "installCommand", SettingValue::string(""));
    EXPECT_EQ(model->installCommand(), builtIn);
}

TEST_F(WelcomeFixture, GrantsAreReadAtOnceAndEverySecondWithoutNoticeWhenUnchanged) {
    auto model = makeModel();
    EXPECT_EQ(model->grants.peek(), (std::map<MirrorGrant, bool>{{MirrorGrant::screenRecording, true},
                                                                 {MirrorGrant::accessibility, true}}));
    int notices = 0;
    rt::Off off = model->grants.onChange([&] { ++notices; });
    fixture.loop.advance(rt::fromSeconds(5));
    EXPECT_EQ(notices, 0);
    off();
}

}  // namespace
}  // namespace vexo::doorstep::testing
