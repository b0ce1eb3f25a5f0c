// The login-shell environment: snippets and quoting, one capture through a stand-in login shell,
// the ways a capture fails, and the cache behind `value`.

#include "Wire/ShellEnvironment.h"

#include "Base/FileIO.h"
#include "Base/Process.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::wire {
namespace {

using namespace std::chrono_literals;
namespace Shell = ShellEnvironment;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;

// The file is made executable so that it can be started as a shell. A body with its own
// interpreter line is kept as it is, and any other gets /bin/sh: "exit 1" becomes a two-line sh
// script.
void script(const std::filesystem::path& path, const std::string& body) {
    base::writeFileAtomically(path, body.starts_with("#!") ? body : "#!/bin/sh\n" + body, {.mode = 0755});
}

// A login shell that prints a banner, sets a few variables, exports a function and runs the
// command it was given.
const std::string loginShell =
    "#!/bin/bash\n"
    "echo 'Welcome back!'\n"
    "greet() { echo hi; }\n"
    "export -f greet\n"
    "export PATH=\"/opt/tools/bin:$PATH\" QUOTED=\"it's\" MULTI='line one\nline two' EMPTY=''\n"
    "export SHLVL=7 PWD=/somewhere TERM=xterm VEXO_HOME=/elsewhere\n"
    "for last; do :; done\n"
    "exec /bin/bash -c \"$last\"\n";

TEST(ShellEnvironment, QuotesAndBuildsItsSnippets) {
    struct Case {
        std::string_view text;
        std::string_view quoted;
    };
    // Each single quote grows to four characters inside one outer pair, so the two quotes of the
    // last case give 1 + 4 + 4 + 1 = 10 characters.
    for (const Case& c : {Case{"", "''"}, Case{"a b", "'a b'"}, Case{"it's", R"('it'\''s')"}, Case{"''", R"(''\'''\''')"}}) {
        EXPECT_EQ(Shell::quote(c.text), c.quoted);
    }
    // The snippet tests for an executable first, so a shell skips the eval when the program is
    // gone. The path is quoted in both places because it may contain spaces.
    EXPECT_EQ(Shell::load("/opt/My App/VEXOEngine"),
              R"x([ -x '/opt/My App/VEXOEngine' ] && eval "$('/opt/My App/VEXOEngine' --shell-env)"; )x");

    // The script reaches /bin/sh untouched by the login shell's quoting.
    base::Environment environment = base::inheritedEnvironment();
    // SHELL is changed only in the copy handed to the child, so the test doesn't depend on the
    // user's own shell.
    environment["SHELL"] = "/bin/sh";
    const std::vector<std::string> argv = Shell::loginShell(R"x(printf '%s|%s' "it's" "$((1 + 2))")x");
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], "/bin/sh");
    base::RunRequest request;
    request.command = {argv[0], {argv.begin() + 1, argv.end()}, std::nullopt, environment};
    request.timeout = 10s;
    // The apostrophe survives and the arithmetic is worked out, so the script arrived whole and
    // was expanded by the shell that runs it.
    EXPECT_EQ(base::runProcess(request).outputText(), "it's|3");
}

TEST(ShellEnvironment, CapturesWhatTheLoginShellSets) {
    ScratchFolder folder;
    script(folder / "shell", loginShell);
    // Set in the test process only; it must be missing from the capture, which shows that the
    // login shell isn't given the engine's own variables.
    ScopedEnvironment probe("VEXO_PROBE_PRIVATE", "engine only");

    const std::optional<Shell::Variables> vars = Shell::run((folder / "shell").string(), {"-l"});
    ASSERT_TRUE(vars);
    // The part after /opt/tools/bin is the PATH the shell was started with, a fixed list and not
    // the one of this process.
    EXPECT_EQ(vars->at("PATH"), "/opt/tools/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(vars->at("QUOTED"), "it's");
    EXPECT_EQ(vars->at("MULTI"), "line one\nline two");
    EXPECT_EQ(vars->at("EMPTY"), "");
    // These must be dropped even though the script exports several of them. Bash passes the
    // exported function greet on as BASH_FUNC_greet%%.
    for (const char* name : {"SHLVL", "PWD", "TERM", "VEXO_HOME", "_", "BASH_FUNC_greet%%", "VEXO_PROBE_PRIVATE"}) {
        EXPECT_FALSE(vars->contains(name)) << name;
    }
}

TEST(ShellEnvironment, CapturesThatFailGiveNothing) {
    ScratchFolder folder;
    struct Case {
        std::string_view what;
        std::string body;
    };
    for (const Case& c : {
             Case{"no end marker", "echo __VEXO_ENV__; /usr/bin/env -0\n"},
             Case{"no markers at all", "echo 'Last login: today'\n"},
             Case{"no PATH", "for last; do :; done\nexec /usr/bin/env -u PATH /bin/sh -c \"$last\"\n"},
             Case{"a PATH without a folder", "export PATH=bin\nfor last; do :; done\nexec /bin/sh -c \"$last\"\n"},
             Case{"a shell that hangs", "sleep 30\n"},
         }) {
        SCOPED_TRACE(c.what);
        script(folder / "shell", c.body);
        // The short limit ends the hanging case, which would otherwise sleep for 30 seconds.
        EXPECT_FALSE(Shell::run((folder / "shell").string(), {"-l"}, 500ms));
    }
    EXPECT_FALSE(Shell::run((folder / "missing").string(), {"-l"}));
}

TEST(ShellEnvironment, ValuesPreferTheEnginesOwnNonEmptyVariables) {
    ScratchFolder folder;
    script(folder / "shell", "export VEXO_PROBE_OWN=captured VEXO_PROBE_EMPTY=captured\n"
                             "for last; do :; done\nexec /bin/sh -c \"$last\"\n");
    // The script and SHELL have to be in place before the first call of value, because the capture
    // is cached.
    ScopedEnvironment shell("SHELL", (folder / "shell").string());
    ScopedEnvironment own("VEXO_PROBE_OWN", "own");
    ScopedEnvironment empty("VEXO_PROBE_EMPTY", "");

    EXPECT_EQ(Shell::shellPath(), (folder / "shell").string());
    EXPECT_EQ(Shell::value("VEXO_PROBE_OWN"), "own");
    // An empty variable of the engine counts as unset, so the captured one is used.
    EXPECT_EQ(Shell::value("VEXO_PROBE_EMPTY"), "captured");
    EXPECT_EQ(Shell::value("VEXO_PROBE_NONE"), std::nullopt);

    // A failed reload keeps the good capture.
    script(folder / "shell", "exit 1\n");
    // The script now exits before printing anything, so there is nothing to capture.
    EXPECT_FALSE(Shell::reload());
    EXPECT_EQ(Shell::value("VEXO_PROBE_EMPTY"), "captured");
}

}  // namespace
}  // namespace vexo::wire
