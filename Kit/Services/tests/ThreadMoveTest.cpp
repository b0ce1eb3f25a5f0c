// Claude Code transcript paths and moves, the note told to a moved agent, and the "move to
// project" menu.

#include "Kit/ThreadMove.h"

#include "Kit/PluginScope.h"

#include "UI/Driver.h"
#include "UI/Menus.h"
#include "UI/Services/Dialogs.h"
#include "UI/Services/PresentedDialog.h"
#include "UI/Views.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

// An empty CLAUDE_CONFIG_DIR counts as unset and falls back to .claude under HOME. The inner block
// ends the first override before the next one sets the variable again.
TEST(ClaudeThreadFiles, HomeAndTranscriptPaths) {
    ScopedEnvironment home("HOME", "/home/tester");
    {
        ScopedEnvironment dir("CLAUDE_CONFIG_DIR", "");
        EXPECT_EQ(ClaudeThreadFiles::home().path(), "/home/tester/.claude");
    }
    ScopedEnvironment dir("CLAUDE_CONFIG_DIR", "/cfg");
    URL config = ClaudeThreadFiles::home();
    EXPECT_EQ(config.path(), "/cfg");

    struct Case {
        std::string_view id;
        std::string_view folder;
        std::optional<std::string_view> path;
    };
    // Letters and digits stay and each other character becomes one dash, so my.app and my/app
    // share a key. Characters are counted as a reader sees them: é, the space and the joined
    // emoji, itself three code points, give three dashes. An id that is empty, is ".." or contains
    // a slash can't name a single file and gets no path.
    for (const Case& c : {
             Case{"t1", "/Users/me/my.app", "/cfg/projects/-Users-me-my-app/t1.jsonl"},
             Case{"t1", "/Users/me/my/app", "/cfg/projects/-Users-me-my-app/t1.jsonl"},
             Case{"t1", "/w/", "/cfg/projects/-w-/t1.jsonl"},
             Case{"t1", "/w/caf\u00e9 \U0001F469\u200D\U0001F4BB", "/cfg/projects/-w-caf---/t1.jsonl"},
             Case{"t1", "a_b-c", "/cfg/projects/a-b-c/t1.jsonl"},
             Case{"..", "/w", std::nullopt},
             Case{"a/b", "/w", std::nullopt},
             Case{"", "/w", std::nullopt},
         }) {
        SCOPED_TRACE(std::string(c.id) + " in " + std::string(c.folder));
        std::optional<URL> transcript = ClaudeThreadFiles::transcript(c.id, c.folder, config);
        ASSERT_EQ(transcript.has_value(), c.path.has_value());
        if (transcript) {
            EXPECT_EQ(transcript->path(), *c.path);
        }
    }
    EXPECT_EQ(ClaudeThreadFiles::dir("/w"), "-w");
}

class RelocateTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    // Passed explicitly to each call, so these tests work inside the scratch folder without
    // changing the environment.
    URL home = URL::fileURL((scratch / "claude").string());

    // The result is used without a check, which holds because "t1" is a valid id and so yields a
    // path.
    fs::path transcriptOf(std::string_view folder) {
        return ClaudeThreadFiles::transcript("t1", folder, home)->path();
    }
    // Turns the outcome into text to compare. A call that isn't refused really moves the file, so
    // the order of calls in a test matters.
    std::string failure(const URL& current, std::string_view folder) {
        try {
            ClaudeThreadFiles::relocate(current, "t1", folder, home);
        } catch (const ThreadMoveError& error) {
            return error.what();
        }
        return "moved";
    }
};

TEST_F(RelocateTest, MovesTheTranscriptAndItsCompanionFolder) {
    fs::path old = scratch.file("claude/projects/-a/t1.jsonl", "{\"type\":\"user\"}\n");
    // The companion folder sits beside the transcript and is named after the thread's id.
    scratch.file("claude/projects/-a/t1/tool-results/r1.txt", "out");

    URL moved = ClaudeThreadFiles::relocate(URL::fileURL(old.string()), "t1", "/b", home);
    EXPECT_EQ(fs::path(moved.path()), transcriptOf("/b"));
    // symlink_status doesn't follow links, so this shows that not even a link is left where the
    // transcript was.
    EXPECT_FALSE(fs::exists(fs::symlink_status(old)));
    EXPECT_TRUE(fs::exists(transcriptOf("/b").parent_path() / "t1" / "tool-results" / "r1.txt"));
    // The companion folder leaves a link behind, so a path recorded under the old place still
    // reaches the moved files.
    fs::path link = old.parent_path() / "t1";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), transcriptOf("/b").parent_path() / "t1");
    EXPECT_TRUE(fs::exists(link / "tool-results" / "r1.txt"));
}

TEST_F(RelocateTest, LeavesACompanionFolderWhoseNewPlaceIsTaken) {
    fs::path old = scratch.file("claude/projects/-a/t1.jsonl", "x");
    scratch.file("claude/projects/-a/t1/old.txt");
    // Occupies the companion's new place. The two folders are not merged: the transcript moves
    // alone, and the old folder stays a real folder, not a link.
    scratch.file("claude/projects/-b/t1/new.txt");
    ClaudeThreadFiles::relocate(URL::fileURL(old.string()), "t1", "/b", home);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(old.parent_path() / "t1")));
    EXPECT_TRUE(fs::exists(old.parent_path() / "t1" / "old.txt"));
    EXPECT_TRUE(fs::exists(transcriptOf("/b")));
}

TEST_F(RelocateTest, RefusesWithoutTouchingAnything) {
    fs::path old = scratch.file("claude/projects/-a/t1.jsonl", "x");
    URL current = URL::fileURL(old.string());
    EXPECT_EQ(failure(current, "/a"), "It's already filed under /a.");
    // Both names turn into the key -a, so the destination would be the very file being moved.
    EXPECT_EQ(failure(current, "-a"), "It's already filed under -a.");  // "/" and "-" share a key
    // The same file spelled with "./" is still recognised as the current place, so paths are not
    // compared as raw text.
    EXPECT_EQ(failure(URL::fileURL((scratch / "claude/projects/-a/./t1.jsonl").string()), "/a"),
              "It's already filed under /a.");
    fs::path missing = scratch / "claude/projects/-c/t1.jsonl";
    EXPECT_EQ(failure(URL::fileURL(missing.string()), "/b"), "Its transcript isn't at " + missing.string() + ".");
    // Puts another transcript at the destination; the move is refused instead of overwriting it.
    scratch.file("claude/projects/-b/t1.jsonl", "other");
    EXPECT_EQ(failure(current, "/b"), transcriptOf("/b").string() + " is already there.");
    // This succeeds because the refusals above left the transcript where it was. From here on it
    // is filed under /c.
    EXPECT_EQ(failure(current, "/c"), "moved");
    // The source file exists after the move above, so what is refused is the id, which would lead
    // out of the project's folder.
    EXPECT_THROW(ClaudeThreadFiles::relocate(URL::fileURL(transcriptOf("/c").string()), "../x", "/d", home),
                 ThreadMoveError);
    EXPECT_TRUE(fs::exists(transcriptOf("/c")));
}

TEST(ClaudeThreadFiles, NoteToAMovedAgent) {
    // The project is named by the last component of the new folder. The short note serves both an
    // unknown old folder and one equal to the new, since no old path then needs a warning.
    std::string two = "[VEXO] This thread was moved to the app project. Your working directory is now /w/app. "
                      "Reply with one short line confirming where you are now.";
    EXPECT_EQ(ClaudeThreadFiles::note(std::nullopt, "/w/app"), two);
    EXPECT_EQ(ClaudeThreadFiles::note("/w/app", "/w/app"), two);
    // A different old folder adds the sentences on how relative and absolute paths now resolve.
    EXPECT_EQ(ClaudeThreadFiles::note("/w/old", "/w/app"),
              "[VEXO] This thread was moved to the app project. Your working directory is now /w/app. "
              "It was /w/old. Relative paths now resolve against /w/app; absolute paths under /w/old still point at "
              "the old folder, so only work there if asked. Reply with one short line confirming where you are now.");
}

class MoveMenuTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    // Fixes what the labels shorten to "~", so /home/me/code reads ~/code on any machine.
    ScopedEnvironment homeFolder{"HOME", "/home/me"};
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeProjects> projects = std::make_shared<testing::FakeProjects>();
    std::shared_ptr<testing::FakeThreads> threads = std::make_shared<testing::FakeThreads>();
    std::shared_ptr<PluginScope> scope;

    // The dialogs are shared by the whole process, so one left open by a test would otherwise be
    // waiting in the next.
    ~MoveMenuTest() override { ui::Dialogs::shared().withdrawAllForTesting(); }

    void SetUp() override {
        host->projectsService = projects;
        host->threadsService = threads;
        scope = host->makeScope("chat");
        // The list mixes a base folder, two projects named api, a hidden one and one outside the
        // home folder. The base and the hidden project are not offered in the menu.
        projects->projects = {{"/home/me/code", true},        {"/home/me/code/web", false},
                              {"/home/me/code/api", false},   {"/home/me/work/api", false},
                              {"/home/me/code/zeta", false},  {"/home/me/code/hidden", false},
                              {"/srv/app", false}};
        projects->hidden = {"/home/me/code/hidden"};
    }

    // Makes new items on each call, so a test can change the projects in between and see the
    // effect.
    std::vector<std::string> labels(std::optional<std::string> folder) {
        std::vector<std::string> out;
        for (const auto& entry : MoveToProjectItems(scope, "t1", "Plan", std::move(folder)).entries())
            out.push_back(entry.label);
        return out;
    }
};

TEST_F(MoveMenuTest, OffersShownProjectsByNameWithParentsForRepeatedNames) {
    // Entries are sorted by name. The two api projects get their parent folder added, while names
    // that occur once stay bare.
    EXPECT_EQ(labels(std::nullopt), (std::vector<std::string>{"api — ~/code", "api — ~/work", "app", "web", "zeta"}));
    // The current project is not offered, yet its name still counts as repeated.
    EXPECT_EQ(labels("/home/me/work/api/src"), (std::vector<std::string>{"api — ~/code", "app", "web", "zeta"}));

    // When the thread's own project is the sole one, nothing is left to offer.
    projects->projects = {{"/srv/app", false}};
    EXPECT_TRUE(labels("/srv/app").empty());
    MoveToProjectItems items(scope, "t1", "Plan", "/srv/app");
    EXPECT_EQ(items.panelMessage(), "Choose the folder Plan should work in from now on.");
    EXPECT_EQ(MoveToProjectItems::otherFolderLabel, "Other Folder…");
}

TEST_F(MoveMenuTest, ItemsKeptPastTheirScopeOfferAndMoveNothing) {
    std::vector<std::string> asked;
    // The handler records each request in asked by reference, so asked must outlive the tasks; the
    // loop is run to idle inside the test for that reason.
    scope->handleThreadMoves([&](std::string, std::string folder) -> rt::Task<std::string> {
        asked.push_back(folder);
        co_return "restarted";
    });
    MoveToProjectItems items(scope, "t1", "Plan", std::nullopt);
    // Checked first so that the empty list further down can be put down to the scope's end.
    ASSERT_FALSE(items.entries().empty());
    std::weak_ptr<PluginScope> weak = scope;
    scope->dispose();
    // Disposing alone keeps the object alive; the test's own reference has to go as well before
    // the weak pointer can expire.
    scope.reset();
    ASSERT_TRUE(weak.expired()) << "the items keep no scope, nor the host it holds, alive";
    EXPECT_TRUE(items.entries().empty());
    EXPECT_EQ(items.panelFolder(), std::nullopt);
    items.move("/srv/app");
    items.chooseOtherFolder();
    // Gives a wrongly started move the chance to reach the handler, without which the empty list
    // would prove little.
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(asked.empty());
}

TEST_F(MoveMenuTest, ItsItemsAndDividerReadOffTheRenderedMenu) {
    auto menu = [&](std::optional<std::string> folder) {
        return ui::render(ui::Menu("Move to Project", {MoveToProjectItems(scope, "t1", "Plan", std::move(folder))}));
    };
    // Flattens the menu in tree order, with "---" for a separator. Each menu item must carry a
    // label, as it is read without a check.
    auto roles = [](const ui::Rendered& tree) {
        std::vector<std::string> out;
        for (const ui::Node& node : tree.findAll(ui::byRole(ui::Role::menuItem) || ui::byRole(ui::Role::separator)))
            out.push_back(node.role() == ui::Role::separator ? "---" : *node.accessibilityLabel());
        return out;
    };
    // The divider stands between the projects and the folder choice. With no project to offer, as
    // below, it disappears too.
    EXPECT_EQ(roles(menu("/srv/app")), (std::vector<std::string>{"api — ~/code", "api — ~/work", "web", "zeta", "---",
                                                                 "Other Folder…"}));
    projects->projects = {{"/srv/app", false}};
    EXPECT_EQ(roles(menu("/srv/app")), (std::vector<std::string>{"Other Folder…"}));
}

TEST_F(MoveMenuTest, ChoosingMovesAndAFailureShowsTheAlert) {
    std::vector<std::string> asked;
    scope->handleThreadMoves([&](std::string, std::string folder) -> rt::Task<std::string> {
        asked.push_back(folder);
        // Thrown inside the coroutine, so the error reaches whoever awaits the task and its text
        // becomes the alert's message.
        if (folder == "/home/me/code/web") throw ThreadMoveError("It's already filed under /home/me/code/web.");
        co_return "restarted";
    });
    // PresentedDialog is rendered beside the menu so that the alert turns up in the same tree and
    // can be searched and tapped.
    auto tree = ui::render(ui::Group({ui::Menu("Move to Project", {MoveToProjectItems(scope, "t1", "Plan", std::nullopt)}),
                                      ui::PresentedDialog{}}));
    EXPECT_TRUE(tree.find(ui::byLabel("zeta")).tap());
    // The tap merely starts the move; the handler's answer and the log line need the loop to run.
    fixture.loop.runUntilIdle();
    ASSERT_FALSE(host->logLines.empty());
    EXPECT_EQ(host->logLines.back().event, "thread.move");
    // The log line joins the thread's id, the chosen folder and the text the handler returned.
    EXPECT_EQ(host->logLines.back().message, "t1 → /home/me/code/zeta: restarted");

    EXPECT_TRUE(tree.find(ui::byLabel("web")).tap());
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(tree.find(ui::byText("Couldn't move Plan")).exists());
    EXPECT_TRUE(tree.find(ui::byText("It's already filed under /home/me/code/web.")).exists());
    // Only the default button.
    EXPECT_EQ(tree.findAll(ui::byRole(ui::Role::button)).size(), 1u);
    EXPECT_TRUE(tree.find(ui::byLabel("OK")).tap());
    EXPECT_FALSE(tree.find(ui::byText("Couldn't move Plan")).exists());
    // Both choices reached the handler, in the order tapped, the failed one included.
    EXPECT_EQ(asked, (std::vector<std::string>{"/home/me/code/zeta", "/home/me/code/web"}));
}

TEST_F(MoveMenuTest, OtherFolderAsksForAFolderInAPanel) {
    ScratchFolder elsewhere;
    std::vector<std::string> asked;
    scope->handleThreadMoves([&](std::string, std::string folder) -> rt::Task<std::string> {
        asked.push_back(folder);
        co_return "restarted";
    });
    // Decides where the panel opens, as no current folder is given; the directory check below
    // expects this path.
    projects->homeFolder = "/home/me/code";
    auto tree = ui::render(ui::Menu("Move to Project", {MoveToProjectItems(scope, "t1", "Plan", std::nullopt)}));
    EXPECT_TRUE(tree.find(ui::byLabel("Other Folder…")).tap());
    // Held as a local copy, so its id is at hand for the cancel below.
    std::optional<ui::Dialogs::Pending> panel = ui::Dialogs::shared().front();
    ASSERT_TRUE(panel);
    const auto& open = std::get<ui::OpenPanel>(panel->request);
    EXPECT_FALSE(open.canChooseFiles);
    EXPECT_TRUE(open.canChooseDirectories);
    EXPECT_EQ(open.prompt, "Move Here");
    EXPECT_EQ(open.message, "Choose the folder Plan should work in from now on.");
    EXPECT_EQ(open.directory, std::filesystem::path("/home/me/code"));

    // A cancelled panel moves nothing; a chosen folder is where the thread goes.
    EXPECT_TRUE(ui::Dialogs::shared().cancel(panel->id));
    // The second tap opens a new panel, so the id is read from front() again instead of reusing
    // the cancelled one's.
    tree.find(ui::byLabel("Other Folder…")).tap();
    EXPECT_TRUE(ui::Dialogs::shared().choose(ui::Dialogs::shared().front()->id, {elsewhere.path()}));
    fixture.loop.runUntilIdle();
    // A single entry covers both halves: the cancelled panel asked for no move, and the chosen
    // folder was asked for once.
    EXPECT_EQ(asked, std::vector<std::string>{elsewhere.path().string()});
}

}  // namespace
}  // namespace vexo
