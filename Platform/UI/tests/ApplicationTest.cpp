// The application's quit and relaunch: nothing without a set-up, the watcher recorded and the quit
// after its report, and the watcher itself run for real against a process that ends.

#include "UI/Services/Application.h"

#include "Base/Process.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace vexo::ui;
namespace fs = std::filesystem;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    ~ApplicationTest() override { Application::shared().setUp(std::nullopt); }

    // Records the programs and keeps their reports for the test to give.
    Application::Setup setup(std::vector<std::string> command) {
        Application::Setup setup;
        setup.command = std::move(command);
        setup.run = [this](Opener::Program program, std::function<void(bool)> done) {
            events.push_back("run " + program.argv.front());
            programs.push_back(std::move(program));
            reports.push_back(std::move(done));
        };
        setup.terminate = [this] { events.push_back("quit"); };
        return setup;
    }

    std::vector<std::string> events;
    std::vector<Opener::Program> programs;
    std::vector<std::function<void(bool)>> reports;
};

TEST_F(ApplicationTest, WithoutASetUpNothingEnds) {
    Application& application = Application::shared();
    EXPECT_FALSE(application.isSetUp());
    application.terminate();
    application.relaunch();
    application.setUp(setup({"/opt/vexo/vexo"}));
    application.setUp(std::nullopt);
    application.relaunch();
    EXPECT_TRUE(events.empty());
}

TEST_F(ApplicationTest, RelaunchStartsTheWatcherAndQuitsOnceItsStartIsReported) {
    Application& application = Application::shared();
    const std::vector<std::string> command{"/opt/vexo/vexo", "--data", "/home/me/my data"};
    application.setUp(setup(command));
    application.relaunch();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0], relaunchProgram(::getpid(), command));
    EXPECT_FALSE(programs[0].waitsForExit);
    const std::vector<std::string>& argv = programs[0].argv;
    ASSERT_EQ(argv.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 2), (std::vector<std::string>{"/bin/sh", "-c"}));
    EXPECT_NE(argv[2].find("kill -0 " + std::to_string(::getpid()) + " 2>/dev/null"), std::string::npos) << argv[2];
    EXPECT_EQ(argv[2].find("my data"), std::string::npos);  // the command never enters the script
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 3, argv.end()), command);
    EXPECT_EQ(events, std::vector<std::string>{"run /bin/sh"});

    // The quit comes with the report, also when the shell did not start.
    reports[0](false);
    EXPECT_EQ(events, (std::vector<std::string>{"run /bin/sh", "quit"}));
    application.terminate();
    EXPECT_EQ(events.back(), "quit");
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(ApplicationTest, TheWatcherStartsTheCommandOnlyOnceTheProcessIsGone) {
    vexo::testing::ScratchFolder folder;
    const fs::path written = folder.path() / "started with";
    vexo::base::ChildProcess watched = vexo::base::spawnProcess({"/bin/sleep", {"30"}, std::nullopt, std::nullopt});
    // The relaunched command writes its arguments, one a line, so the test sees them arrive intact.
    const std::vector<std::string> command{"/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", written.string(),
                                           "a b", "$(touch " + (folder.path() / "ran").string() + ")", "'q'"};
    Opener::Program program = relaunchProgram(watched.pid(), command);
    vexo::base::ChildProcess watcher = vexo::base::spawnProcess(
        {program.argv[0], std::vector<std::string>(program.argv.begin() + 1, program.argv.end()), std::nullopt,
         std::nullopt});

    EXPECT_FALSE(watcher.waitFor(std::chrono::milliseconds(400)));  // still waiting for the process
    EXPECT_FALSE(fs::exists(written));
    watched.terminate();
    std::optional<vexo::base::ExitStatus> ended = watcher.waitFor(std::chrono::seconds(10));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 0);
    EXPECT_EQ(vexo::testing::fileContents(written), "a b\n$(touch " + (folder.path() / "ran").string() + ")\n'q'\n");
    EXPECT_FALSE(fs::exists(folder.path() / "ran"));
}

}  // namespace
