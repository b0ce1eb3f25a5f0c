// Installing `lane` from an installer served on loopback: the digest is checked before anything
// is written, and each way the installer can fail has its text.

#include "LaneFixture.h"

#include "Base/Sha256.h"
#include "TestSupport/LoopbackServer.h"

namespace vexo::causeway::testing {
namespace {

using vexo::testing::LoopbackServer;

// Takes the model through downloading, checking and running an installer, with a loopback server
// and small shell scripts. serve sets both the server's answer and the host settings, so it comes
// before check. Scripts made by installer leave a marker file first, which tells whether a script
// ran apart from whether it succeeded. The tests then drive the loop until the state settles and
// compare the text, the log and what is left in the temporary folder.
class InstallerTest : public LaneFixture {
protected:
    // Serves the installer and sets the settings to fetch it with its own digest (or `digest`).
    void serve(const std::string& script, std::optional<std::string> digest = std::nullopt, int status = 200) {
        server.answer({.status = status, .body = script, .contentType = "text/x-shellscript"});
        host->settings[{"lanes", "installerURL"}] = server.origin() + "/install.sh";
        // Only a missing digest is replaced by the right one; an empty string is kept, which the
        // "no digest" case relies on.
        host->settings[{"lanes", "installerSHA256"}] = digest.value_or(base::sha256Hex(script));
    }
    // An installer that marks that it ran, then runs `body`.
    std::string installer(const std::string& body) const {
        // The marker is written before `body`, so an `exit` or `exec` in the body can't skip it.
        return "#!/bin/sh\ntouch '" + (scratch.path() / "installer-ran").string() + "'\n" + body + "\n";
    }
    bool installerRan() const { return std::filesystem::exists(scratch.path() / "installer-ran"); }
    std::string failure(LaneSetup& setup) {
        LaneSetup::State state = settle(setup);
        if (auto* failed = std::get_if<LaneSetup::Failed>(&state)) return failed->text;
        // No expected text equals this, so a check that succeeds by mistake shows up as a plain
        // mismatch.
        return "(not failed)";
    }

    LoopbackServer server;
};

TEST_F(InstallerTest, TheRightDigestRunsTheInstaller) {
    std::string laneFile = (installDir() / "lane").string();
    // The quoted 'LANE' keeps the installer's shell from expanding the "$1" inside the fake
    // program. The last line exits with 9 unless PATH is exactly the four system folders, so the
    // Installed result below also proves the installer's environment.
    std::string script = installer("mkdir -p '" + installDir().string() + "'\ncat > '" + laneFile + "' <<'LANE'\n" + laneScript("lane 1.4") +
                                   "LANE\nchmod 755 '" + laneFile + "'\n[ \"$PATH\" = /usr/bin:/bin:/usr/sbin:/sbin ] || exit 9");
    serve(script);
    auto setup = makeSetup();
    setup->check(true);
    EXPECT_EQ(settle(*setup), (LaneSetup::State{LaneSetup::Installed{laneFile, "lane 1.4"}}));
    EXPECT_TRUE(setup->found().peek());
    // Comparing the whole log also shows that no "protocol.missing" was written, as the fake
    // `lane` publishes its protocol by default.
    EXPECT_EQ(log(), (std::vector<std::pair<std::string, std::string>>{{"install.start", ""}, {"install.done", "lane 1.4"}}));
    EXPECT_TRUE(temporaryEntries().empty()) << "the installer file is removed";
}

TEST_F(InstallerTest, RefusedDownloadsNeverReachTheDisk) {
    const std::string script = installer("exit 0");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string text;
    };
    // Each `arrange` runs inside the loop and not while the table is built, because the cases
    // share one server and one settings map and would overwrite each other.
    const Case cases[] = {
        {"404", [&] { serve(script, std::nullopt, 404); }, "127.0.0.1 answered 404."},
        {"an HTML page", [&] { serve("<!doctype html><p>Moved</p>"); }, "127.0.0.1 didn't send its installer."},
        {"a wrong digest", [&] { serve(script, std::string(64, 'a')); },
         "The installer from 127.0.0.1 doesn't match its expected SHA-256 digest."},
        {"no digest", [&] { serve(script, std::string()); },
         "The installer from 127.0.0.1 doesn't match its expected SHA-256 digest."},
        {"an upper-case digest", [&] {
             // This digest is accepted, since case doesn't matter. The script runs and exits with
             // 0 but writes no `lane`, so the failure comes from the second look.
             std::string upper = base::sha256Hex(script);
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             serve(script, upper);
         }, "The installer finished, but lane isn't in " + installDir().string() + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        auto setup = makeSetup();
        setup->check(true);
        EXPECT_EQ(failure(*setup), c.text);
        EXPECT_TRUE(temporaryEntries().empty());
        // The marker file stays between cases, so the one case that runs the installer has to be
        // the last.
        EXPECT_EQ(installerRan(), c.text.starts_with("The installer finished"));
    }
    EXPECT_EQ(log().back(), (std::pair<std::string, std::string>{"install.fail", "not found after install"}));
}

TEST_F(InstallerTest, AnEmptyAddressFetchesNothing) {
    auto setup = makeSetup();
    setup->check(true);
    EXPECT_EQ(failure(*setup), "The installer address (installerURL) isn't a valid web address.");
    // A file address is refused with the same text as an unset one. The same setup can be used
    // again because a failed state doesn't block check.
    host->settings[{"lanes", "installerURL"}] = std::string("file:///etc/passwd");
    setup->check(true);
    EXPECT_EQ(failure(*setup), "The installer address (installerURL) isn't a valid web address.");
    EXPECT_TRUE(server.received().empty());
}

TEST_F(InstallerTest, AFailedInstallerSaysHowItEnded) {
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    };
    // Without output the exit code is told. With output the last line that isn't blank is used,
    // trimmed: the empty line echoed last is passed over. `exec` makes the sleep the installer's
    // own process, so stopping it leaves no child behind.
    const Case cases[] = {
        {"silent", "exit 1", "The installer exited with 1."},
        {"lines", "echo 'Downloading lane'\necho '  no space left on device  ' >&2\necho >&2\nexit 3", "no space left on device"},
        {"stopped", "exec sleep 600", "The installer exited with a signal."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve(installer(c.body));
        // One second is ample for the first two scripts; only the sleep outlasts it.
        auto setup = makeSetup({.installerTimeout = 1});
        setup->check(true);
        EXPECT_EQ(failure(*setup), c.text);
        EXPECT_TRUE(installerRan());
        EXPECT_EQ(log().back(), (std::pair<std::string, std::string>{"install.fail", c.text}));
        EXPECT_TRUE(temporaryEntries().empty());
    }
}

TEST_F(InstallerTest, AChecksDuringAnInstallationIsIgnored) {
    serve(installer("exec sleep 600"));
    auto setup = makeSetup({.installerTimeout = 600});
    setup->check(true);
    // Waiting for the marker, not just for the state, makes sure the script itself is running. The
    // timeout of 600 seconds keeps the installer from being stopped early.
    ASSERT_TRUE(fixture.loop.runUntil([&] { return installerRan(); }, vexo::testing::kGiveUp));
    EXPECT_TRUE(std::holds_alternative<LaneSetup::Installing>(setup->state().peek()));
    // A check that was let through would set Checking before it returned, so the next line catches
    // it without turning the loop.
    setup->check(true);
    EXPECT_TRUE(std::holds_alternative<LaneSetup::Installing>(setup->state().peek()));
    scope->dispose();  // stops the installer with the scope
    EXPECT_EQ(std::count_if(host->logLines.begin(), host->logLines.end(), [](const auto& line) { return line.event == "install.start"; }), 1);
}

}  // namespace
}  // namespace vexo::causeway::testing
