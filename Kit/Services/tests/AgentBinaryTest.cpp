// Tests of finding an agent program: on the search path without a shell, through the login
// shell's last line, and missing when the shell names no executable or hangs.

#include "Kit/AgentBinary.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vexo {
namespace {

struct ProgramFolders {
    testing::ScratchFolder folder;

    std::string executable(const std::string& name, const std::string& script = "#!/bin/sh\n") {
        std::filesystem::path path = folder.file(name, script);
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    // A login shell that notes it ran and prints `output`.
    std::string shell(const std::string& output, const std::string& extra = "") {
        // The marker is made first, then extra runs, then the output is printed. An extra of
        // "sleep 30" therefore delays the answer but not the marker.
        return executable("shell", "#!/bin/sh\ntouch '" + (folder / "shell-ran").string() + "'\n" + extra +
                                       "printf '%s' '" + output + "'\n");
    }
    bool shellRan() const { return std::filesystem::exists(folder / "shell-ran"); }
};

std::optional<std::string> lookedUp(AgentBinary& binary) {
    // A program is not missing before a lookup has finished; afterwards missing must be the exact
    // opposite of having a path.
    EXPECT_FALSE(binary.missing());
    binary.find();
    binary.waitForTesting();
    EXPECT_EQ(binary.missing(), !binary.path());
    return binary.path();
}

TEST(AgentBinary, FindsTheProgramOnThePathWithoutAShell) {
    ProgramFolders f;
    f.executable("bin-a/codex", "not executable");
    ::chmod((f.folder / "bin-a/codex").c_str(), 0644);
    std::string found = f.executable("bin-b/codex");
    // The empty and relative entries and the file without execute permission in bin-a must all be
    // passed over before bin-b matches. The shell would answer "/bin/sh", so using it would show
    // in the path as well as in the marker.
    AgentBinary binary("codex", {.searchPath = "::" + (f.folder / "bin-a").string() + ":relative:" +
                                               (f.folder / "bin-b").string(),
                                 .home = f.folder.path().string(),
                                 .shell = f.shell("/bin/sh")});
    EXPECT_EQ(lookedUp(binary), found);
    EXPECT_FALSE(f.shellRan());
}

TEST(AgentBinary, FindsTheProgramInTheHomesLocalBin) {
    ProgramFolders f;
    std::string found = f.executable(".local/bin/codex");
    // With an empty search path and a shell that prints nothing, only the home's .local/bin can
    // supply the path.
    AgentBinary binary("codex", {.searchPath = "", .home = f.folder.path().string(), .shell = f.shell("")});
    EXPECT_EQ(lookedUp(binary), found);
}

TEST(AgentBinary, AsksTheLoginShellForTheLastLine) {
    ProgramFolders f;
    std::string managed = f.executable("versions/codex");
    struct Case {
        std::string output;
        std::optional<std::string> path;
    };
    // The first case yields the managed path although blank lines follow it and white space
    // surrounds it. The last names a folder, which must not pass for a program.
    for (const Case& c : {Case{"Welcome back!\n  " + managed + "\t\n\n", managed},
                          Case{"alias codex='npx codex'\n", std::nullopt}, Case{"", std::nullopt},
                          Case{(f.folder / "versions").string() + "\n", std::nullopt}}) {
        SCOPED_TRACE(c.output);
        AgentBinary binary("codex", {.searchPath = "", .home = f.folder.path().string(), .shell = f.shell(c.output)});
        EXPECT_EQ(lookedUp(binary), c.path);
    }
}

TEST(AgentBinary, GivesUpOnAShellThatHangs) {
    ProgramFolders f;
    std::string managed = f.executable("versions/codex");
    // The shell would print a valid path, but only after 30 seconds; the 0.3 second limit ends the
    // wait first, so the result is nothing.
    AgentBinary binary("codex", {.searchPath = "",
                                 .home = f.folder.path().string(),
                                 .shell = f.shell(managed, "sleep 30\n"),
                                 .shellWait = 0.3});
    EXPECT_EQ(lookedUp(binary), std::nullopt);
    EXPECT_TRUE(binary.missing());
}

TEST(AgentBinary, DestroyingStopsALookupUnderWay) {
    ProgramFolders f;
    auto binary = std::make_unique<AgentBinary>(
        "codex", AgentBinary::Options{.searchPath = "", .home = f.folder.path().string(), .shell = f.shell("", "sleep 30\n")});
    // The lookup is dropped without waiting, while its shell may still be sleeping. There is no
    // expectation to check: the test passes if destruction returns without a crash.
    binary->find();
    binary.reset();
}

}  // namespace
}  // namespace vexo
