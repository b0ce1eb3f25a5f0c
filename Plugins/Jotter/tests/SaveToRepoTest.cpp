// "Save Notes to Repo" from a notes tab (through `git`) and from the notes section (from the file
// system alone), in repositories the test makes under a temporary home folder.

#include "JotterFixture.h"

#include "TestSupport/GitRepositories.h"
#include "TestSupport/GiveUp.h"

namespace jotter::testing {
namespace {

// Both ways of copying a note to notes.txt at a repository's root are run against throwaway
// repositories. The tab finishes its export later, so its tests run the loop until a file, a beep
// or a title appears; the section is done when its call returns, so its results are checked at
// once. The tab reports through a title that reverts after three seconds and beeps on failure,
// while the section reports through its status alone. Both write the pending note to its own file
// before exporting.
class SaveToRepoTest : public JotterFixture {
protected:
    SaveToRepoTest() { activate(); }

    // A repository below the home folder with a subfolder "src/lib".
    fs::path repository() {
        // The repository lies below the sandbox's "home" folder, which is what lets the title show
        // it as ~/code/app.
        fs::path root = git.repository("home/code/app");
        fs::create_directories(root / "src" / "lib");
        return root;
    }
    NotesTab openIn(const fs::path& folder) {
        // The folder is pasted into the JSON without escaping, so a path given here must not
        // contain quotes or backslashes.
        return openTab(R"({"key":"t1","folder":")" + folder.string() + R"("})");
    }
    // This returns false when the time limit passes first, so callers assert on it rather than go
    // on with a result that never came.
    bool waitFor(const std::function<bool()>& done) { return fixture.loop.runUntil(done, vexo::testing::kGiveUp); }

    // Built from the fixture's scratch folder, and ready before the constructor's body activates
    // the plug-in.
    vexo::testing::GitSandbox git{scratch / "sandbox"};
};

TEST_F(SaveToRepoTest, TheTabCopiesItsTextToTheRepositoryRootAndShowsItWithATilde) {
    const fs::path root = repository();
    NotesTab tab = openIn(root / "src" / "lib");
    editor(tab)->textView().insertText("plan: ship");
    editor(tab)->saveToRepo();
    EXPECT_EQ(contents(file("t1")), "plan: ship") << "the pending save is written first";
    // Typed while the export is still under way, to show that the export took its copy of the text
    // when it was asked for.
    editor(tab)->textView().insertText(" later");
    ASSERT_TRUE(waitFor([&] { return fs::exists(root / "notes.txt"); }));
    EXPECT_EQ(contents(root / "notes.txt"), "plan: ship") << "the text as it was when asked";
    // The title gets a wait of its own, since the file can be on disk before the tab has announced
    // it.
    ASSERT_TRUE(waitFor([&] { return tab.title() != "Notes"; }));
    EXPECT_EQ(tab.title(), "Notes \u2014 saved to ~/code/app/notes.txt");
    EXPECT_EQ(logged("notes.export"), std::vector<std::string>{(root / "notes.txt").string()});
    EXPECT_EQ(host->beeps, 0);
    advance(3s);
    EXPECT_EQ(tab.title(), "Notes");
}

TEST_F(SaveToRepoTest, AFolderOutsideAnyRepositoryBeepsAndSaysSo) {
    const fs::path plain = scratch.folder("plain");
    // An existing folder without a repository and a folder that does not exist must end the same
    // way.
    for (const fs::path& folder : {plain, scratch / "missing"}) {
        SCOPED_TRACE(folder.string());
        // Both rounds share one host, so the beep is counted from where this round began.
        const int beeps = host->beeps;
        NotesTab tab = openIn(folder);
        editor(tab)->saveToRepo();
        ASSERT_TRUE(waitFor([&] { return host->beeps == beeps + 1; }));
        EXPECT_EQ(tab.title(), "Notes \u2014 not in a git repo");
        advance(3s);
        EXPECT_EQ(tab.title(), "Notes");
        close(tab);
    }
    EXPECT_FALSE(fs::exists(plain / "notes.txt"));
}

TEST_F(SaveToRepoTest, AnUnwritableTargetBeepsSaysSoAndLogsTheFailure) {
    const fs::path root = repository();
    // The folder has something in it, so it cannot be replaced by renaming a file over it, nor
    // opened for writing as a file.
    fs::create_directories(root / "notes.txt" / "inside");  // a folder where the file should go
    NotesTab tab = openIn(root);
    editor(tab)->textView().insertText("text");
    editor(tab)->saveToRepo();
    ASSERT_TRUE(waitFor([&] { return host->beeps == 1; }));
    EXPECT_EQ(tab.title(), "Notes \u2014 couldn't save notes.txt");
    const std::vector<std::string> failures = logged("notes.export.failed");
    ASSERT_EQ(failures.size(), 1u);
    // Only the path and the separator are fixed; the reason that follows is left open.
    EXPECT_TRUE(failures[0].starts_with((root / "notes.txt").string() + ": ")) << failures[0];
    EXPECT_TRUE(logged("notes.export").empty());
}

TEST_F(SaveToRepoTest, TheHomeFolderIsWrittenAsATildeOnlyAsAWholeFolder) {
    const std::string home = (git.root() / "home").string();
    EXPECT_EQ(NotesEditor::tilde(home + "/a/notes.txt"), "~/a/notes.txt");
    // "home2" starts with the same characters as "home" but is another folder. A bare prefix match
    // would turn it into "~2/notes.txt".
    EXPECT_EQ(NotesEditor::tilde(home + "2/notes.txt"), home + "2/notes.txt");
    EXPECT_EQ(NotesEditor::tilde("/elsewhere/notes.txt"), "/elsewhere/notes.txt");
}

TEST_F(SaveToRepoTest, TheSectionFindsTheTopFolderFromTheFileSystem) {
    const fs::path root = repository();
    // The search has to climb two levels, from src/lib to the folder that holds the repository;
    // the next line starts at that folder itself.
    EXPECT_EQ(NotesSectionModel::repoRoot((root / "src" / "lib").string()), root.string());
    EXPECT_EQ(NotesSectionModel::repoRoot(root.string()), root.string());
    const fs::path linked = scratch.folder("linked/deeper");
    // Git puts a .git file instead of a folder in linked worktrees and submodules, so the search
    // must accept either.
    vexo::base::writeFileAtomically(scratch / "linked" / ".git", "gitdir: /elsewhere\n");
    EXPECT_EQ(NotesSectionModel::repoRoot(linked.string()), (scratch / "linked").string()) << "a .git file counts";
    EXPECT_EQ(NotesSectionModel::repoRoot(scratch.folder("plain").string()), std::nullopt);
    EXPECT_EQ(NotesSectionModel::repoRoot("/"), std::nullopt) << "the file system root is never a repository";
}

TEST_F(SaveToRepoTest, TheSectionReadsTheFolderOfANewThreadWhenAskedToSave) {
    const fs::path root = repository();
    stage("new", std::nullopt);  // on the stage before the thread list gives it a folder
    plugin->section()->setText("first thoughts");
    vexo::ThreadSummary listed;
    listed.id = "new";
    listed.agent = "claude";
    listed.folder = (root / "src").string();
    // The folder arrives after the thread was staged and its text typed. Saving succeeds only if
    // the folder is looked up at that moment and not remembered from the staging.
    threads->publish({listed}, "threads");
    plugin->section()->saveToRepo();
    EXPECT_EQ(plugin->section()->status().peek(), "Saved to notes.txt");
    EXPECT_EQ(contents(root / "notes.txt"), "first thoughts");
}

TEST_F(SaveToRepoTest, TheCommandSavesTheStageThreadsNotesAndTheSectionSaysSo) {
    const auto* command = registered<vexo::Contribution::Command>("notes.saveToRepo");
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->isEnabled()) << "no thread on the stage and no notes tab";
    const fs::path root = repository();
    stage("t1", root.string());
    plugin->section()->setText("from the palette");
    ASSERT_TRUE(command->isEnabled());
    command->run();
    EXPECT_EQ(contents(root / "notes.txt"), "from the palette");
    EXPECT_EQ(plugin->section()->status().peek(), "Saved to notes.txt");
    // Staging another thread redirects the same command: t2 lies outside any repository, so the
    // status now tells of t2 and not of the save for t1.
    stage("t2", scratch.folder("plain").string());
    command->run();
    EXPECT_EQ(plugin->section()->status().peek(), "Not in a git repository");
}

TEST_F(SaveToRepoTest, TheSectionShowsItsThreeOutcomes) {
    const fs::path root = repository();
    stage("t1", (root / "src").string());
    plugin->section()->setText("from the section");
    std::optional<vexo::SidebarSectionState> header = plugin->section()->header();
    // The header is there only while a thread is staged, and both it and its action are checked
    // before they are dereferenced.
    ASSERT_TRUE(header && header->action);
    EXPECT_EQ(header->action->title, "Save Notes to Repo");
    EXPECT_EQ(header->action->symbol, "square.and.arrow.down");
    EXPECT_FALSE(header->badge);
    header->action->perform();
    EXPECT_EQ(contents(file("t1")), "from the section") << "the pending save is written first";
    EXPECT_EQ(contents(root / "notes.txt"), "from the section");
    EXPECT_EQ(plugin->section()->status().peek(), "Saved to notes.txt");
    // Staging the thread already on the stage is not a switch, so the status of the last save must
    // survive it.
    stage("t1", (root / "src").string());
    EXPECT_EQ(plugin->section()->status().peek(), "Saved to notes.txt") << "the same thread stays on the stage";

    // The file saved above has to go first, because create_directories fails when a component of
    // the path is a regular file.
    fs::remove(root / "notes.txt");
    fs::create_directories(root / "notes.txt" / "inside");
    plugin->section()->saveToRepo();
    ASSERT_TRUE(plugin->section()->status().peek());
    EXPECT_TRUE(plugin->section()->status().peek()->starts_with("Couldn't save: "));

    struct Case {
        std::string thread;
        std::optional<std::string> folder;
        bool listed;
    };
    // Four ways to have no repository: a folder outside any, a thread without a folder, the file
    // system root, and a thread absent from the list. In the last case the folder given here is
    // not used.
    for (const Case& c : {Case{"t2", scratch.folder("plain").string(), true}, Case{"t3", std::nullopt, true},
                          Case{"t4", "/", true}, Case{"t5", root.string(), false}}) {
        SCOPED_TRACE(c.thread);
        if (c.listed) {
            stage(c.thread, c.folder);
        } else {
            // The answer is set before the focus changes, so anyone who asks for the stage thread
            // on that change already gets t5.
            host->fakeWorkspace->stageThreadAnswer = c.thread;
            host->fakeWorkspace->setFocusedTab(vexo::TabInfo{vexo::UUID::random(), "vexo.session", "Session"});
        }
        plugin->section()->saveToRepo();
        EXPECT_EQ(plugin->section()->status().peek(), "Not in a git repository");
    }
    // Even the failed write above neither beeps nor logs; the status line is the section's only
    // report.
    EXPECT_EQ(host->beeps, 0);
    EXPECT_TRUE(host->logLines.empty());
}

}  // namespace
}  // namespace jotter::testing
