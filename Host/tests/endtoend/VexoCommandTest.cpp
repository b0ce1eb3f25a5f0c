// The `vexo` program itself, run as a real process on temporary folders.

#include "VexoCommandFixture.h"

#include "Keychain/Keychain.h"

#include "Base/FileIO.h"
#include "Base/Process.h"
#include "Base/TranscriptFolder.h"
#include "TestSupport/FileTimes.h"
#include "TestSupport/TestMounts.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace vexo::host {
namespace {

using testing::VexoCommand;

// Runs the built program as a child process and judges it by its exit status, its two output
// streams, and the log and data folder it leaves. One-shot commands go through vexo, or through
// vexoWith when a test needs a data folder of its own; runs that need standard input or a signal
// build the command line themselves. The plug-ins a test relies on are added before the program
// starts. In the cases here status 2 stands for a command that is refused as given, and 1 for one
// that was tried and failed.
TEST_F(VexoCommand, PluginsListsVersionsAndQualifiedContributions) {
    addPlugins({"libAllKindsTestPlugin.so", "libMinorAheadTestPlugin.so"});
    base::RunResult result = vexo({"plugins"});
    ASSERT_EQ(result.status, 0) << result.errorText();
    const std::string out = result.outputText();
    EXPECT_NE(out.find("allkindstestplugin 0.33.0 libAllKindsTestPlugin.so\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  mcpTools allkindstestplugin.mcpTool\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  timelineProviders allkindstestplugin.timelineProvider\n"), std::string::npos) << out;
    EXPECT_NE(out.find("minoraheadtestplugin 0.34.0 libMinorAheadTestPlugin.so: refused: built against kit 0.34.0"),
              std::string::npos)
        << out;
    EXPECT_EQ(testing::logLines(logFile(), "plugin.refused").size(), 1u);
}

TEST_F(VexoCommand, PluginsListsTheProjectsPluginsContributions) {
    addPlugins({"libWorkbench.so"});
    base::RunResult result = vexo({"plugins"});
    ASSERT_EQ(result.status, 0) << result.errorText();
    const std::string out = result.outputText();
    // Each expected line ends in its newline, which keeps one name from matching inside a longer
    // one: without it "projects.project" would also be found in "projects.projects". The prefix
    // comes from the plug-in's own name, projects, not from the library's file name.
    for (const char* line : {"projects 0.33.0 libWorkbench.so\n", "  pages projects.projects\n", "  pages projects.project\n",
                             "  commands projects.showAll\n", "  commands projects.newProject\n",
                             "  settingsPanes projects.patterns\n", "  settingsPanes projects.shown\n",
                             "  searchProviders projects.files\n", "  timelineProviders projects.main\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// Listing the plug-ins and signing in keep nothing of the plug-ins': a fresh data folder holds only
// its lock afterwards, whether the command worked or not.
TEST_F(VexoCommand, ListingAndSigningInLeaveAFreshDataFolderEmpty) {
    addPlugins({"libWorkbench.so", "libKeeperTestPlugin.so"});
    for (const std::vector<std::string>& command : {std::vector<std::string>{"plugins"}, std::vector<std::string>{"sign-in"}}) {
        SCOPED_TRACE(command.front());
        // Each command gets its own folder, fresh-plugins and fresh-sign-in, so what the first
        // leaves cannot be taken for the second's.
        const std::filesystem::path data = temporary.path() / ("fresh-" + command.front());
        base::RunResult result = vexoWith(data, command);
        // Signing in without further arguments ends with 2 here, which covers the case of a
        // command that did not work.
        EXPECT_EQ(result.status, command.front() == "plugins" ? 0 : 2) << result.errorText();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
            left.push_back(std::filesystem::relative(entry.path(), data).string());
        // The walk goes into subfolders too, so even an empty folder made for a plug-in would show
        // up as an extra entry.
        EXPECT_EQ(left, std::vector<std::string>{"host.lock"});
    }
    // Both runs write to the same log, so the two entries are one for each of the two plug-ins
    // from the listing alone; a sign-in that activated them would make it four.
    EXPECT_TRUE(testing::logLines(logFile(), "plugin.activated").size() == 2u) << "only the listing activates them";
}

// Pairs command lines with the exact status and standard output they give. A tool that reports an
// error ends with 1 and its own text, while a call that cannot be made at all ends with 2 and a
// line starting with "vexo: ".
TEST_F(VexoCommand, CallPrintsTheToolsTextOrItsErrorWithAFailingStatus) {
    addPlugins({"libAllKindsTestPlugin.so"});
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    for (const Case& c : {
             // The JSON escape \/ stands for a plain slash, so the printed "hello / world" shows
             // that the arguments were decoded as JSON and not passed on as text.
             Case{{"call", "mcpTool", "--session", "s1", "--args", R"({"text":"hello \/ world"})"}, 0, "hello / world\n", ""},
             Case{{"call", "mcpTool", "--session", "s1"}, 1, "", "text is required.\n"},
             Case{{"call", "no_such_tool", "--session", "s1"}, 2, "", "vexo: no plug-in offers the tool \"no_such_tool\"\n"},
             Case{{"call", "mcpTool", "--session", "s1", "--args", "[1]"}, 2, "", "vexo: --args must be a JSON object\n"},
             Case{{"call", "mcpTool"}, 2, "", "vexo: call needs --session\n"},
         }) {
        SCOPED_TRACE(c.arguments[1]);
        base::RunResult result = vexo(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.outputText(), c.out);
        // Only the start is compared, so further lines may follow the message; an empty
        // expectation accepts whatever is there.
        EXPECT_TRUE(result.errorText().starts_with(c.err)) << result.errorText();
    }
}

// The data folder lies two levels below a read-only mount, so making it fails with the system's
// own reason, which has to reach the user with the full path.
TEST_F(VexoCommand, ADataFolderThatCannotBeMadeSaysWhy) {
    vexo::testing::TestMounts mounts;
    const std::filesystem::path parent = temporary.path() / "readonly";
    std::filesystem::create_directories(parent);
    // Where the mount cannot be made the test is skipped with the reason, as the failure it needs
    // cannot be produced there.
    if (auto why = mounts.readOnly(parent)) GTEST_SKIP() << *why;
    const std::filesystem::path data = parent / "new" / "data";
    base::RunResult result = vexoWith(data, {"plugins"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errorText(), "vexo: Cannot create " + data.string() + ": Read-only file system\n");
}

TEST_F(VexoCommand, KeychainSetKeepsThePasswordReadFromStandardInput) {
    // Starts the program directly because the password goes in through standard input. It takes
    // the input as bytes, so the line end, or its absence, arrives exactly as the test wrote it.
    auto keep = [&](std::string input) {
        std::vector<std::string> all{"--data", folders().data.string(), "keychain", "set", "feeds.example"};
        base::RunRequest request;
        request.command = {(testing::outputFolder() / "vexo").string(), all, std::nullopt, environment()};
        request.input = std::vector<std::uint8_t>(input.begin(), input.end());
        request.timeout = std::chrono::seconds(60);
        return base::runProcess(request);
    };
    base::RunResult kept = keep("s3cret\n");
    EXPECT_EQ(kept.status, 0) << kept.errorText();
    EXPECT_EQ(kept.outputText(), "Kept a password for feeds.example.\n");
    // Reads the item back in the test's own process, through a keychain opened on the same data
    // folder, which proves it was stored there and not merely reported as kept.
    std::optional<keychain::KeychainItem> item = keychain::Keychain(folders().data).findAny("feeds.example");
    ASSERT_TRUE(item);
    // The line end that closes the input is no part of the password: seven bytes go in and six are
    // kept.
    EXPECT_EQ(std::string(item->secret.begin(), item->secret.end()), "s3cret");
    // Input without a single byte is refused as a wrong use rather than kept as an empty password.
    EXPECT_EQ(keep("").status, 2);
}

// Every call is a process of its own, so a value can only pass from one to the next through the
// data folder they share.
TEST_F(VexoCommand, WhatOneRunStoresTheNextRunReads) {
    addPlugins({"libKeeperTestPlugin.so"});
    base::RunResult first = vexo({"call", "remember", "--session", "s", "--args", R"({"key":"colour","value":"teal"})"});
    ASSERT_EQ(first.status, 0) << first.errorText();
    EXPECT_EQ(first.outputText(), "remembered colour\n");

    base::RunResult second = vexo({"call", "recall", "--session", "s", "--args", R"({"key":"colour"})"});
    ASSERT_EQ(second.status, 0) << second.errorText();
    EXPECT_EQ(second.outputText(), "teal\n");
    // The plug-in's count also lives across runs: remember was the first activation, recall the
    // second, and this call is itself the third.
    EXPECT_EQ(vexo({"call", "activations", "--session", "s"}).outputText(), "3\n");
    EXPECT_EQ(vexo({"call", "recall", "--session", "s", "--args", R"({"key":"size"})"}).errorText(),
              "nothing is kept under size\n");
}

TEST_F(VexoCommand, OnAFullDiskAOneShotCallSaysItsChangeIsLost) {
    vexo::testing::TestMounts mounts;
    const std::filesystem::path data = temporary.path() / "small";
    if (auto why = mounts.small(data, 1024 * 1024)) GTEST_SKIP() << *why;
    addPlugins({"libKeeperTestPlugin.so"});
    // This run must come before the disk is filled: it has to succeed, so that the later failure
    // is about storing the change and not about setting up the folder.
    ASSERT_EQ(vexoWith(data, {"call", "activations", "--session", "s"}).status, 0);  // the folder's files are made
    vexo::testing::TestMounts::fill(data / "filler");
    base::RunResult result = vexoWith(data, {"call", "remember", "--session", "s", "--args", R"({"key":"colour","value":"teal"})"});
    EXPECT_EQ(result.status, 1);
    // A one-shot process has no later moment at which to try again, so the message must say the
    // change is lost; the wording that it is kept for now would be untrue here.
    EXPECT_TRUE(result.errorText().ends_with(", and it is lost as this command ends.\n")) << result.errorText();
    EXPECT_EQ(result.errorText().find("keeps it for now"), std::string::npos);
}

TEST_F(VexoCommand, CallListThreadsAnswersFromTheFirstScan) {
    addPlugins({"libStrands.so"});
    const std::filesystem::path project = temporary.path() / "app";
    std::filesystem::create_directories(project / ".git");
    // One transcript belongs to the project folder itself and one to a folder below it; asking for
    // the project must list both.
    transcript(project, "5f0c2a9e-1111-4222-8333-944445555666", "Make the build faster", "Faster builds");
    transcript(project / "docs", "7a1b2c3d-1111-4222-8333-944445555666", "Fix the typos", "Typos", 2);

    // The raw string ends right after the quote that opens the path, and the last piece closes the
    // quote and the object, giving {"project":"<path>"}.
    base::RunResult result =
        vexo({"call", "list_threads", "--session", "s1", "--args", R"({"project":")" + project.string() + "\"}"});
    ASSERT_EQ(result.status, 0) << result.errorText();
    const std::string out = result.outputText();
    EXPECT_TRUE(out.starts_with("Threads in " + project.string() + " (id, name, status, last change, folder, title):\n"))
        << out;
    // The columns are separated by tabs: the first eight characters of the id, a dash as there is
    // no name, the status, the age, and the folder relative to the project, which is a dot for the
    // project itself and "docs" for the other thread.
    EXPECT_NE(out.find("5f0c2a9e\t-\tstopped\tnow\t.\tFaster builds\n\tlast asked: Make the build faster"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("7a1b2c3d\t-\tstopped\tnow\tdocs\tTypos"), std::string::npos) << out;
}

// Each run ends while the threads plug-in's first scan still reads the transcripts of a data folder
// that has no cached summaries: the scan is stopped and joined before the program's static
// destructors run.
TEST_F(VexoCommand, ShortRunsOnFreshDataFoldersAllEndCleanly) {
    addPlugins({"libStrands.so"});
    const std::filesystem::path project = temporary.path() / "app";
    for (int i = 0; i < 30; ++i) {
        char id[40];
        // The number fills the first eight hexadecimal digits, so 10 gives 0000000a and every id
        // differs. An id is 36 characters, which fits the buffer with its terminating zero.
        std::snprintf(id, sizeof id, "%08x-1111-4222-8333-944445555666", i);
        // The remainder spreads the 30 transcripts over six folders, five in each.
        transcript(project / ("part" + std::to_string(i % 6)), id, "Task " + std::to_string(i), "Title", 1);
    }
    const std::string arguments = R"({"project":")" + project.string() + "\"}";
    // Every start of the program takes most of a second under the sanitizers: the runs go several
    // at a time, and without the leak check at each exit (the other tests here keep it), which
    // would add a fifth. AddressSanitizer and UndefinedBehaviorSanitizer stay on. Without the
    // ordered shutdown about half the runs abort, so 40 of each verb show it; a run may take long
    // on a loaded machine, and only how it ends counts here.
    base::Environment sanitized = environment();
    sanitized["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1:strict_string_checks=1";
    constexpr int runsPerVerb = 40;
    // hardware_concurrency may return 0 when the number is not known, so at least four workers
    // run.
    const int parallel = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < parallel; ++worker)
        workers.emplace_back([&, worker] {
            // Each worker takes every parallel-th run from its own number on: with four workers,
            // worker 1 takes 1, 5, 9 and so on to 37. No run is taken twice or left out, and
            // workers numbered 40 or above have nothing to do.
            for (int run = worker; run < runsPerVerb; run += parallel) {
                for (const std::vector<std::string>& command :
                     {std::vector<std::string>{"plugins"},
                      std::vector<std::string>{"call", "list_threads", "--session", "s1", "--args", arguments}}) {
                    // Verb and run number make the folder unique, as in data-call-7. A shared or
                    // reused folder would hold cached summaries, and the scan would no longer be
                    // under way as the program ends.
                    std::filesystem::path data = temporary.path() / ("data-" + command[0] + "-" + std::to_string(run));
                    base::RunResult result = vexoWith(data, command, sanitized, std::chrono::seconds(120));
                    // A process ended by a signal has no status, and an empty optional does not
                    // equal 0, so it counts as a failure too.
                    if (result.status == 0) continue;
                    // The lock is taken only to record a failure; held any longer it would make
                    // the runs wait for each other.
                    std::lock_guard lock(mutex);
                    failures.push_back("run " + std::to_string(run) + " of " + command[0] + " ended with " +
                                       (result.status ? "status " + std::to_string(*result.status)
                                                      : "signal " + std::to_string(result.signal.value_or(0))) +
                                       ": " + result.errorText());
                }
            }
        });
    // All workers must be joined before the failures are read, as the reading below takes no lock.
    for (std::thread& worker : workers) worker.join();
    // The message is only built when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << 2 * runsPerVerb << " runs failed; the first: "
                                  << failures.front();
}

// What writers killed in an earlier run left half written goes at the next start, the keychain's
// key bytes included; a recent one may be another writer's, still at work, and stays.
TEST_F(VexoCommand, AStartRemovesTheTemporaryFilesWritersLeftBehind) {
    // The host's JSON files (the review cards among them), the keychain, and a plug-in's own folder
    // (the automations' runs).
    const std::filesystem::path left[] = {
        folders().data / "Storage" / ".notes.json.0123456789ab.tmp",
        folders().data / "Keychain" / ".key.0123456789ab.tmp",
        folders().data / "Plugins" / "automations" / "runs" / ".0B4C.json.0123456789ab.tmp"};
    // Keeps the time of its writing, so it differs from the others by its age and not by the form
    // of its name.
    const std::filesystem::path recent = folders().data / "Settings" / ".vexo.json.0123456789ab.tmp";
    for (const std::filesystem::path& file : {left[0], left[1], left[2], recent}) {
        std::filesystem::create_directories(file.parent_path());
        base::writeFileAtomically(file, "half");
    }
    // The time is set back after the writing, since writing a file gives it the current time.
    for (const std::filesystem::path& file : left)
        ASSERT_TRUE(vexo::testing::setModified(file, std::chrono::system_clock::now() - std::chrono::hours(1)));

    base::RunResult result = vexo({"plugins"});
    ASSERT_EQ(result.status, 0) << result.errorText();
    for (const std::filesystem::path& file : left) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(recent));
    // One entry for each of the three old files; a fourth would mean the recent one was taken as
    // well.
    EXPECT_EQ(testing::logLines(logFile(), "host.temporary.removed").size(), 3u);
}

// Without a command the program keeps running, so the test starts it in the background, follows it
// through its log and ends it with SIGTERM.
TEST_F(VexoCommand, RunsUntilSignalledAndUnloadsItsPlugins) {
    addPlugins({"libKeeperTestPlugin.so"});
    std::vector<std::string> arguments{"--plugins", folders().plugins.string(), "--data", folders().data.string()};
    base::ChildProcess child = base::spawnProcess({(testing::outputFolder() / "vexo").string(), arguments,
                                                   std::nullopt, environment()});
    // A real process: wait (at most a minute) until it has activated its plug-in.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testing::logLines(logFile(), "plugin.activated").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Tells a plug-in that came up from a wait that ran out. The signal may only follow the
    // activation, or there would be no plug-in to unload.
    ASSERT_EQ(testing::logLines(logFile(), "plugin.activated").size(), 1u);
    ASSERT_TRUE(child.signal(SIGTERM));
    std::optional<base::ExitStatus> status = child.waitFor(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    // An exit code of 0 shows that the program handled the signal and left by its normal way out;
    // SIGTERM's default action would have ended it without one.
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(testing::logLines(logFile(), "host.signal").size(), 1u);
    EXPECT_EQ(testing::logLines(logFile(), "plugin.unloaded").size(), 1u);
}

TEST_F(VexoCommand, HandsFilesNamedOnItsCommandLineToTheirDocumentType) {
    addPlugins({"libAllKindsTestPlugin.so"});
    std::filesystem::path note = temporary.path() / "note.md";
    std::ofstream(note) << "# Note\n";
    std::vector<std::string> arguments{"--plugins", folders().plugins.string(), "--data", folders().data.string(),
                                       note.string()};
    base::ChildProcess child = base::spawnProcess({(testing::outputFolder() / "vexo").string(), arguments,
                                                   std::nullopt, environment()});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testing::logLines(logFile(), "document.opened").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The log is read first and the process ended before the lines are counted: a failed ASSERT
    // returns at once, and would otherwise leave the program running.
    std::vector<std::string> opened = testing::logLines(logFile(), "document.opened");
    ASSERT_TRUE(child.signal(SIGTERM));
    ASSERT_TRUE(child.waitFor(std::chrono::seconds(60)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(note.string()), std::string::npos) << opened[0];

    // A name with nothing behind it is taken for a command, so the complaint is about an unknown
    // command and not about a file.
    base::RunResult missing = vexo({(temporary.path() / "absent.md").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.errorText().starts_with("vexo: unknown command: ")) << missing.errorText();
    // What is there but no file to open is named for what it is.
    const std::filesystem::path pipe = temporary.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& [path, what] : {std::pair{pipe, "a named pipe (FIFO)"}, std::pair{temporary.path(), "a folder"}}) {
        base::RunResult refused = vexo({path.string()});
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(refused.errorText().starts_with("vexo: " + path.string() + " is " + what + ", not a file to open"))
            << refused.errorText();
    }
}

// Lays out folders and files with wide permissions, starts the program once under umask 022, and
// then searches for anything that still grants group or others a right. Both what was there before
// and what the run creates must be closed.
TEST_F(VexoCommand, AStartUnderTheUsualUmaskLeavesNothingOpenToOthers) {
    addPlugins({"libAllKindsTestPlugin.so"});
    const std::filesystem::path data = folders().data, state = temporary.path() / "state",
                                cache = temporary.path() / "cache";
    // What an older run left open: a data folder, a log and caches readable by everyone.
    for (const std::filesystem::path& folder : {data / "Storage", state / "VEXO", cache / "VEXO" / "chat",
                                                cache / "Project Docs" / "demo-1a2b" / "docs"})
        std::filesystem::create_directories(folder);
    std::ofstream(data / "Storage" / "threads.json") << "{}";
    std::ofstream(data / "drafts.json") << "{}";
    std::ofstream(cache / "Project Docs" / "demo-1a2b" / "docs" / "guide.md") << "# Guide\n";
    // The modes are set explicitly because create_directories is subject to the test's own umask
    // and might not leave them this open.
    for (const std::filesystem::path& path : {data, data / "Storage", state / "VEXO", cache / "VEXO",
                                              cache / "Project Docs" / "demo-1a2b"})
        std::filesystem::permissions(path, std::filesystem::perms(0775));
    std::filesystem::permissions(data / "drafts.json", std::filesystem::perms(0664));

    // The local copy hides the fixture's method of the same name, hence the call through this.
    base::Environment environment = this->environment();
    environment["XDG_CACHE_HOME"] = cache.string();
    // The umask belongs to the whole process and is inherited by the child. It is put back right
    // after the run, before an ASSERT can return, so later tests do not get it.
    const mode_t before = ::umask(022);
    base::RunResult result = vexoWith(data, {"plugins"}, environment);
    ::umask(before);
    ASSERT_EQ(result.status, 0) << result.errorText();

    // With -perm /077 find names whatever has at least one of the group or other bits: 0600 has
    // none and passes, 0664 would be listed.
    base::RunRequest find;
    // The folders the system names for logs and caches are the person's; VEXO's own lie inside them.
    find.command = {"/usr/bin/find",
                    {data.string(), (state / "VEXO").string(), (cache / "VEXO").string(), (cache / "Project Docs").string(),
                     "-perm", "/077"},
                    std::nullopt, std::nullopt};
    base::RunResult open = base::runProcess(find);
    // find fails when a starting folder does not exist, so the status also guards against an empty
    // answer from a search that had nothing to look through.
    EXPECT_EQ(open.status, 0) << open.errorText();
    EXPECT_EQ(open.outputText(), "");
}

}  // namespace
}  // namespace vexo::host
