// Idle Projects and Clear Folders steps in a run: their notes, reports and outputs, linked build
// folders with and without a clean command, and a refused project that stops the whole step.

#include "tests/RunnerFixture.h"

#include "TestSupport/FileTimes.h"

#include <fstream>

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using Kind = RunEngine::State::Kind;
namespace fs = std::filesystem;

// Runs small step graphs through the run engine against real folders and compares each step's
// note, state and recorded output. A test builds its tree under `root`, adds and wires nodes,
// starts the run from `trigger`, and where the work isn't over when `run` returns, waits with
// `ends()` before reading results. `clearStep` sets `trigger`, so it has to be called before the
// run starts. Nodes and edges pile up in the fixture, so a test that runs a second graph empties
// both first.
class HousekeepingStepTest : public testing::RunnerFixture {
protected:
    // Fixed for the length of each test, so the clean commands don't depend on the shell of the
    // machine running it.
    vexo::testing::ScopedEnvironment shellProgram{"SHELL", "/bin/bash"};
    fs::path root = scratch.folder("code");

    static void file(const fs::path& path, std::size_t bytes) {
        // An ofstream doesn't create folders. Without this the write would fail silently and the
        // file would be missing.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(bytes, 'b');
    }
    void setting(const std::string& key, const std::string& value) {
        host->settings[{"automations", key}] = SettingValue::string(value);
    }
    // A Clear Folders step fed these project lines by a Text step.
    UUID clearStep(const std::string& lines) {
        trigger = add(NodeKind::manual);
        UUID projects = add(NodeKind::text, {{"text", text(lines)}});
        UUID step = add(NodeKind::clear);
        wire(trigger, "fire", step, "start");
        wire(projects, "text", step, "projects");
        return step;
    }
    // The step must already have a record, since the optional is dereferenced unchecked. Only a
    // missing output reads as an empty string.
    std::string report(const UUID& step) { return recorded(step)->output.value_or(""); }

    UUID trigger;
};

TEST_F(HousekeepingStepTest, IdleProjectsNotesAndPassesOnTheIdleOnes) {
    Date old = loop.clock->wallNow() - 24h * 90;
    for (const char* name : {"beta", "alpha", "busy"}) {
        fs::create_directories(root / name);
        std::ofstream(root / name / "file") << name;
        // Dated after the write, because writing stamps the file with the real time.
        vexo::testing::setModified(root / name / "file", std::string(name) == "busy" ? loop.clock->wallNow() : old);
    }
    // The stray spaces and the empty entry after the comma must add no project folder of their
    // own.
    setting("projectFolders", " " + root.string() + " ,");
    trigger = add(NodeKind::manual);
    UUID step = add(NodeKind::idle);
    wire(trigger, "fire", step, "start");
    run({trigger});
    ASSERT_TRUE(ends());
    // "beta" was created first, so this order shows that the result is sorted. The note gives
    // names, while the output gives whole paths, one to a line.
    EXPECT_EQ(note(step), "2 idle: alpha, beta");
    EXPECT_EQ(recorded(step)->output, (root / "alpha").string() + "\n" + (root / "beta").string());

    nodes.clear();
    edges.clear();
    trigger = add(NodeKind::manual);
    // The setting still names `root`, where alpha and beta are idle. Finding none shows that the
    // wired folder is used instead of the setting.
    UUID none = add(NodeKind::idle, {{"days", NodeValue::number(1)}});
    UUID place = add(NodeKind::folder, {{"path", text((root / "busy").string())}});
    wire(trigger, "fire", none, "start");
    wire(place, "place", none, "place");
    run({trigger});
    ASSERT_TRUE(ends());
    EXPECT_EQ(note(none), "None idle for 1 days");
    EXPECT_EQ(state(none)->kind, Kind::done);
}

TEST_F(HousekeepingStepTest, ClearFoldersReportsWhatItDeletedAndSkipsLinkedFoldersWithoutACommand) {
    // 5,000 bytes take two blocks of 4,096, which is 8,192 bytes, hence the 8 KB in the report: it
    // counts space on disk, not file length.
    file(root / "app" / "node_modules" / "big", 5000);
    file(root / "lib" / "package.json", 10);
    fs::create_directory_symlink(root / "app" / "node_modules", root / "lib" / "node_modules");
    // The blank line must be skipped, and the tab and trailing space trimmed from the second path.
    UUID step = clearStep((root / "app").string() + "\n  \n\t" + (root / "lib").string() + " ");
    run({trigger});
    ASSERT_TRUE(ends());
    EXPECT_EQ(state(step)->kind, Kind::done);
    std::string app = (root / "app").string();
    EXPECT_EQ(report(step), "Cleared 1 folders, 8 KB\n" + app + "/node_modules \u00B7 8 KB\n" + (root / "lib").string() +
                                " \u00B7 skipped a linked build folder; set a command in Settings to clear these");
    EXPECT_EQ(note(step), "Cleared 1 folders, 8 KB");
    EXPECT_FALSE(fs::exists(root / "app" / "node_modules"));
}

TEST_F(HousekeepingStepTest, ALinkedProjectIsCleanedByTheCommandOrFailsTheStep) {
    struct Case {
        std::string command;
        std::optional<std::string> failure;
        std::string line;
    };
    // The first command succeeds only if {project} is put in quoted for the shell and the command
    // runs inside the project folder. The second exits with a failure.
    const Case cases[] = {
        {"rm {project}/node_modules && test \"$PWD\" = {project}", std::nullopt, " \u00B7 cleaned by its command"},
        {"false", "Couldn't clear 1", " \u00B7 its clean command failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        nodes.clear();
        edges.clear();
        // The apostrophe and the space would break a command that had the path pasted in unquoted.
        fs::path project = root / "it's linked";
        // Both cases use the same path, so what the earlier one left is removed. The link goes
        // without its target being followed.
        fs::remove_all(project);
        fs::create_directories(project);
        fs::create_directories(scratch / "store");
        fs::create_directory_symlink(scratch / "store", project / "node_modules");
        setting("linkedClean", "  " + c.command + "\t");
        UUID step = clearStep(project.string());
        run({trigger});
        ASSERT_TRUE(ends());
        // What a command deletes isn't measured, so even a success counts 0 folders and Zero KB,
        // and the linked project is counted apart.
        std::string summary = c.failure ? "Cleared 0 folders, Zero KB" : "Cleared 0 folders, Zero KB, and linked ones in 1";
        // The report is recorded for the failed step too, so the reader can see which project went
        // wrong.
        EXPECT_EQ(report(step), summary + "\n" + project.string() + c.line);
        if (c.failure) EXPECT_EQ(state(step), RunEngine::State::failed(*c.failure));
        else EXPECT_EQ(note(step), summary);
        EXPECT_EQ(fs::is_symlink(project / "node_modules"), c.failure.has_value());
    }
}

TEST_F(HousekeepingStepTest, ARefusedProjectStopsTheStepBeforeAnythingIsDeleted) {
    file(root / "app" / "node_modules" / "x", 10);
    // The good project comes first. If projects were checked and cleared one at a time, its folder
    // would be gone before "~" was refused.
    UUID step = clearStep((root / "app").string() + "\n~");
    run({trigger});
    EXPECT_EQ(state(step), RunEngine::State::failed("Won't clear ~"));
    EXPECT_TRUE(fs::exists(root / "app" / "node_modules" / "x"));
}

TEST_F(HousekeepingStepTest, NothingToClearIsReportedWithTheNumberOfProjects) {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    UUID step = clearStep((root / "a").string() + "\n" + (root / "b").string());
    // A Folder step's place doesn't count as project lines, so this step has 0 projects although
    // `root` holds two folders. It still ends as done.
    UUID noProjects = add(NodeKind::clear);
    UUID folder = add(NodeKind::folder, {{"path", text(root.string())}});
    wire(trigger, "fire", noProjects, "start");
    wire(folder, "place", noProjects, "projects");
    run({trigger});
    ASSERT_TRUE(ends());
    EXPECT_EQ(report(step), "Nothing to clear in 2 projects");
    EXPECT_EQ(note(step), "Nothing to clear in 2 projects");
    EXPECT_EQ(report(noProjects), "Nothing to clear in 0 projects");
    EXPECT_EQ(state(noProjects)->kind, Kind::done);
}

}  // namespace
}  // namespace vexo::clockwork
