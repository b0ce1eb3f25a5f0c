// The real VEXOEngine executable with the terminal core side wired in: "--shell-env" through a
// stand-in login shell, and the check and watch of a real core server at start.

#include "CoreHome.h"

#include "Wire/EngineHome.h"
#include "Wire/JSON.h"

#include "Base/FileIO.h"
#include "Base/Process.h"

#include "TestSupport/BuildFolders.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>
#include <fstream>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using vexo::testing::ScratchFolder;
using wire::JSON;
using wire::testing::CoreHome;

// The tests run the built executable as a separate process, so main's argument handling, its exit
// status and its reaction to signals are covered too.
std::string engineProgram() { return (vexo::testing::outputFolder() / "VEXOEngine").string(); }

// Only SHELL differs from the inherited environment, so the engine takes the given script for the
// user's login shell.
base::RunResult shellEnv(const std::filesystem::path& shell) {
    base::Environment environment = base::inheritedEnvironment();
    environment["SHELL"] = shell.string();
    return base::runProcess({.command = {engineProgram(), {"--shell-env"}, std::nullopt, environment}, .timeout = 30s});
}

TEST(ShellExports, PrintsTheLoginShellsEnvironmentAsSortedExports) {
    ScratchFolder folder;
    // Interactive start-up ends early (no end marker); the plain login run completes.
    wire::testing::writeScript(folder / "shell",
                               "#!/bin/sh\n"
                               "echo 'Message of the day'\n"
                               "case \"$2\" in -i) echo __VEXO_ENV__; /usr/bin/env -0; exit 0 ;; esac\n"
                               "export ZED=last ALPHA=\"it's \\\"quoted\\\"\" MULTI='one\ntwo' PATH=\"/opt/bin:$PATH\"\n"
                               "for last; do :; done\n"
                               "exec /bin/sh -c \"$last\"\n");
    const base::RunResult printed = shellEnv(folder / "shell");
    EXPECT_EQ(printed.status, 0);
    const std::string output = printed.outputText();

    // Collects the exported names in the order printed. A match counts only at the start of a
    // line, so "export " inside a value is mostly passed over; 7 is the length of "export ", and
    // the name runs from there to the next "=".
    std::vector<std::string> names;
    for (std::size_t at = 0; (at = output.find("export ", at)) != std::string::npos; at += 7) {
        if (at == 0 || output[at - 1] == '\n') names.push_back(output.substr(at + 7, output.find('=', at) - at - 7));
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A single quote cannot stand inside single quotes, so it is printed as close, escaped quote,
    // reopen: it's becomes 'it'\''s'. Double quotes and line breaks need no escape there.
    EXPECT_NE(output.find("export ALPHA='it'\\''s \"quoted\"'\n"), std::string::npos) << output;
    EXPECT_NE(output.find("export MULTI='one\ntwo'\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("export PWD="), std::string::npos);
    EXPECT_EQ(output.find("Message of the day"), std::string::npos);

    // Loading the output into a shell restores every value exactly.
    base::writeFileAtomically(folder / "exports", output);
    // The word "sh" after the script fills $0, so the path of the exports file arrives as $1.
    const base::RunResult loaded = base::runProcess(
        {.command = {"/bin/sh", {"-c", ". \"$1\"; printf '%s|%s|%s|%s' \"$ALPHA\" \"$MULTI\" \"$ZED\" \"$PATH\"", "sh",
                                 (folder / "exports").string()}},
         .timeout = 10s});
    EXPECT_EQ(loaded.outputText(), "it's \"quoted\"|one\ntwo|last|/opt/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

// A shell that yields no markers is not an error for the caller: the status stays 0 and nothing is
// printed, so a script that loads the output changes nothing.
TEST(ShellExports, PrintsNothingWithoutAUsableCapture) {
    ScratchFolder folder;
    wire::testing::writeScript(folder / "shell", "#!/bin/sh\necho 'no markers here'\n");
    const base::RunResult printed = shellEnv(folder / "shell");
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.outputText(), "");
}

TEST(EngineCore, WatchesTheCoreServerItChecked) {
    // The engine's home, state and data folders all lie below the temporary core home, which keeps
    // the run away from a real engine's files and puts the log where `logged` reads it.
    CoreHome core;
    base::Environment environment = core.environment();
    environment["VEXO_HOME"] = (core.root() / "engine").string();
    environment["XDG_STATE_HOME"] = (core.root() / "state").string();
    environment["XDG_DATA_HOME"] = (core.root() / "data").string();
    // The session name is worked out from the same environment the engine gets. The verbs below
    // must address that session, or the test would start a server the engine does not look at.
    const std::string session = wire::EngineHome::forVariant("dev", environment).core();
    auto verb = [&](std::vector<std::string> arguments) {
        return base::runProcess({.command = {CoreHome::program(), std::move(arguments), std::nullopt,
                                             wire::CleanEnvironment::forMX(session, environment)},
                                 .timeout = 20s});
    };
    // The server runs before the engine starts, so its id is known and can be compared with what
    // the engine logs.
    ASSERT_EQ(verb({"server", "start"}).status, 0);
    const JSON status = JSON::decode(verb({"server", "status", "--json"}).outputText());
    const std::int64_t pid = *status["pid"]->asInt();

    auto logged = [&](std::string_view event) {
        std::vector<JSON> records;
        std::ifstream in(core.root() / "state/VEXO/dev-engine.jsonl");
        // Reading stops at a line that does not end in "}", as the last one may be only partly
        // written. It is read again on the next call, since each call starts from the beginning of
        // the file.
        for (std::string line; std::getline(in, line) && line.ends_with("}");) {
            JSON record = JSON::decode(line);
            if (*record["event"] == JSON(std::string(event))) records.push_back(std::move(record));
        }
        return records;
    };
    base::ChildProcess engine = base::spawnProcess({engineProgram(), {}, std::nullopt, environment});
    auto waitFor = [&](std::string_view event) {
        // Reads the log again about every 10 ms for up to 60 seconds. The pidfd becomes readable
        // when the engine exits, which ends the wait early; the final read still picks up records
        // written just before.
        for (const auto givenUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             logged(event).empty() && std::chrono::steady_clock::now() < givenUp;) {
            pollfd exited{engine.pidfd(), POLLIN, 0};
            if (::poll(&exited, 1, 10) > 0) break;
        }
        return logged(event);
    };

    const std::vector<JSON> watched = waitFor("core.watch");
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0]["core_pid"]->asInt(), pid);
    EXPECT_EQ(*watched[0]["core"]->asString(), session);

    // Stopping the server from outside must show up as one "core.exit" record with the id that was
    // being watched.
    ASSERT_EQ(verb({"server", "stop"}).status, 0);
    const std::vector<JSON> exited = waitFor("core.exit");
    ASSERT_EQ(exited.size(), 1u);
    EXPECT_EQ(exited[0]["core_pid"]->asInt(), pid);

    engine.signal(SIGTERM);
    // The engine ends with status 143, which is 128 plus 15, the number of SIGTERM.
    EXPECT_EQ(engine.waitFor(10s), (base::ExitStatus{143, std::nullopt}));
}

}  // namespace
}  // namespace vexo::engine
