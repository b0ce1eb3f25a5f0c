// Opening with default applications and revealing files: what is refused, the argument vectors
// run (recorded, not run), the fallback to the folder, and the system runner on harmless programs.

#include "UI/Services/Opener.h"

#include "UI/Services/Dialogs.h"

#include "Runtime/MainLoop.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace vexo::ui;
namespace fs = std::filesystem;

namespace {

// Takes the place of the system runner: keeps each program and answers at once, before the call
// returns, so a test can check the outcome on the next line. The returned closure points back at
// this object, which therefore has to outlive the opener using it.
struct ProgramRecorder {
    std::vector<Opener::Program> programs;
    std::vector<bool> answers;  // for the programs, in turn; true when none is left

    Opener::Run run() {
        return [this](Opener::Program program, std::function<void(bool)> done) {
            programs.push_back(program);
            bool answer = true;
            // Answers are used up from the front, so {false} fails the next program and lets those
            // after it succeed.
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            done(answer);
        };
    }
};

}  // namespace

TEST(Opener, OnlyWebAddressesMailLinksAndExistingFilesAreOpened) {
    vexo::testing::ScratchFolder folder;
    fs::path file = folder.path() / "read me.txt";
    // The unnamed stream is closed at the end of the statement, so the file exists before it is
    // asked about.
    std::ofstream(file) << "x";
    struct Case {
        std::string target;
        // What is passed on when the target is accepted, or nothing when it is refused. Web and
        // mail addresses pass unchanged, capitals included, while a file URI becomes a plain path
        // with %20 turned into a space.
        std::optional<std::string> handed;
    };
    for (const Case& c : {
             Case{"https://example.org/a?b=c", "https://example.org/a?b=c"},
             Case{"HTTP://example.org", "HTTP://example.org"},
             Case{file.string(), file.string()},
             Case{"file://" + folder.path().string() + "/read%20me.txt", file.string()},
             Case{"file://localhost" + folder.path().string() + "/read%20me.txt", file.string()},
             Case{"file://elsewhere" + folder.path().string() + "/read%20me.txt", std::nullopt},
             Case{folder.path().string() + "/missing.txt", std::nullopt},
             Case{"read me.txt", std::nullopt},
             Case{"mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi"},
             Case{"MAILTO:someone@example.com", "MAILTO:someone@example.com"},
             Case{"mailto:", std::nullopt},
             Case{"mailto:a b@example.com", std::nullopt},
             Case{"javascript:alert(1)", std::nullopt},
             Case{"smb://server/share", std::nullopt},
             Case{"--help", std::nullopt},
             Case{"https://", std::nullopt},
             Case{"https://example.org/a b", std::nullopt},
             Case{"https://example.org/\n", std::nullopt},
         }) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(openableTarget(c.target), c.handed);
    }

    ProgramRecorder recorder;
    Opener opener(recorder.run());
    EXPECT_TRUE(opener.open("https://example.org"));
    EXPECT_FALSE(opener.open("ftp://example.org"));
    // The refused ftp address never reached the runner.
    ASSERT_EQ(recorder.programs.size(), 1u);
    EXPECT_EQ(recorder.programs[0], (Opener::Program{{"xdg-open", "https://example.org"}, false}));
    EXPECT_FALSE(Opener(Opener::Run{}).open("https://example.org"));  // no runner: nothing opened
}

TEST(Opener, RevealAsksTheFileManagerElseOpensTheFolder) {
    vexo::testing::ScratchFolder folder;
    // The name holds a quote, a comma, a space and brackets, characters that also have a meaning
    // in the bracketed, quoted list handed to gdbus. The URI writes them as percent codes, so the
    // list stays readable as a single entry.
    fs::path file = folder.path() / "it's, [odd].txt";
    std::ofstream(file) << "x";
    ProgramRecorder recorder;
    Opener opener(recorder.run());

    // The missing file is dropped and the rest is still revealed: the list below names one URI.
    EXPECT_TRUE(opener.reveal({file, folder.path() / "gone"}));
    ASSERT_EQ(recorder.programs.size(), 1u);
    const std::string uri = "file://" + folder.path().string() + "/it%27s%2C%20%5Bodd%5D.txt";
    EXPECT_EQ(fileURI(file), uri);
    EXPECT_EQ(recorder.programs[0],
              (Opener::Program{{"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                                "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                                "['" + uri + "']", ""},
                               true}));

    recorder.answers = {false};  // no file manager answers on the bus
    EXPECT_TRUE(opener.reveal({file}));
    // One program from before, then gdbus, which is answered false, then the folder opened by
    // xdg-open.
    ASSERT_EQ(recorder.programs.size(), 3u);
    EXPECT_EQ(recorder.programs[2], (Opener::Program{{"xdg-open", folder.path().string()}, false}));

    // With no existing absolute path left there is no folder to fall back to either, so nothing is
    // run.
    EXPECT_FALSE(opener.reveal({folder.path() / "gone", "relative.txt"}));
    EXPECT_EQ(recorder.programs.size(), 3u);
}

TEST(Opener, AnOpenTheDefaultApplicationFailsIsToldToThePerson) {
    vexo::testing::ScratchFolder folder;
    fs::path file = folder.path() / "notes.odt";
    std::ofstream(file) << "x";
    ProgramRecorder recorder;
    Opener opener(recorder.run());
    // The dialogs are shared by the whole process, so any left by another test are cleared first,
    // and this test clears its own.
    Dialogs::shared().withdrawAllForTesting();

    EXPECT_TRUE(opener.open(file.string()));
    EXPECT_FALSE(Dialogs::shared().front());
    recorder.answers = {false};  // xdg-open finds no application
    // Still true: the result says the target was accepted and handed on, while the failure is told
    // through a dialog.
    EXPECT_TRUE(opener.open(file.string()));
    std::optional<Dialogs::Pending> told = Dialogs::shared().front();
    ASSERT_TRUE(told);
    EXPECT_EQ(std::get<Alert>(told->request).message, "Couldn't open notes.odt");
    Dialogs::shared().withdrawAllForTesting();

    recorder.answers = {false, false};  // no file manager on the bus, and the folder does not open
    EXPECT_TRUE(opener.reveal({file}));
    told = Dialogs::shared().front();
    ASSERT_TRUE(told);
    // The fallback was opening the folder, so the message names the folder by its full path,
    // whereas a file is named without its folder.
    EXPECT_EQ(std::get<Alert>(told->request).message, "Couldn't open " + folder.path().string());
    Dialogs::shared().withdrawAllForTesting();
}

// Runs the real programs true and false, whose exit status is all they have to report.
TEST(Opener, TheSystemRunnerReportsHowAProgramEndedOnTheLoop) {
    vexo::rt::MainLoop loop;
    Opener::Run run = Opener::systemPrograms(loop);
    std::vector<std::string> results;
    run({{"true"}, true}, [&](bool ok) { results.push_back(ok ? "true ok" : "true failed"); });
    run({{"false"}, true}, [&](bool ok) { results.push_back(ok ? "false ok" : "false failed"); });
    // In a session of its own, as xdg-open runs: its failure is heard all the same.
    run({{"false"}, false}, [&](bool ok) { results.push_back(ok ? "detached false ok" : "detached false failed"); });
    run({{"true"}, false}, [&](bool ok) { results.push_back(ok ? "detached true ok" : "detached true failed"); });
    // The answers arrive through the loop, so it has to run until all four are in; the callbacks
    // write to a local list.
    ASSERT_TRUE(loop.runUntil([&] { return results.size() == 4; }));
    // Separate processes may end in any order, so the answers are sorted before they are compared.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{"detached false failed", "detached true ok", "false failed", "true ok"}));
}
