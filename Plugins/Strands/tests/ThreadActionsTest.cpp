// Tests of the thread actions: opening, ending, renaming and deleting threads, and the texts that
// name and resume them.

#include "ModelFixture.h"

#include "Base/FileIO.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/TestMounts.h"

#include "UI/Driver.h"
#include "UI/Services/Pasteboard.h"
#include "UI/Services/PresentedDialog.h"

#include <gtest/gtest.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;
using testing::ScopedEnvironment;
namespace line = testing::line;

using vexo::testing::bytes;

// Runs the model's actions on threads and reads their effects from the fakes, the files and the
// dialogs. Claude threads come from transcripts in a temporary home and are renamed or trashed on
// disk; codex threads come from the session host's list and are renamed or removed by asking the
// host, which happens only once the loop runs. Opening first asks the host to show the thread and
// starts an agent only if that fails, after a question if another process runs it. The last test
// covers the texts made from a record, which depend on HOME.
TEST(ThreadActions, OpenShowsResumesOrAsksFirst) {
    ModelFixture f;
    f.sessions->agentThreads = {
        AgentThread{.id = "outside", .agent = "codex", .title = "Busy elsewhere", .folder = "/w/lib", .updated = f.now(),
                    .running = AgentThread::Running{4242, SessionActivity::working()}},
        AgentThread{.id = "quiet", .agent = "codex", .title = "Quiet one", .folder = "/w/app", .updated = f.now()}};
    f.sessions->agentList = {{"codex", "Codex CLI"}};
    // This project holds "quiet" but not "outside", so opening "outside" has to drop the focus for
    // the thread to be listed.
    f.projects->focusedFolder = "/w/app";
    ThreadsModel& model = f.started();

    // The host answers that it is showing the thread, so opening ends there, with no question and
    // no new agent.
    f.sessions->showAnswer = true;
    model.open("outside");
    EXPECT_EQ(f.projects->focusedFolder, std::nullopt);  // it did not hold the thread
    EXPECT_FALSE(ui::Dialogs::shared().front());
    EXPECT_TRUE(f.sessions->opened.empty());

    // Another process runs it: the person is asked first, and Cancel starts nothing.
    f.sessions->showAnswer = false;
    // Selecting a single thread opens it, so this takes the same path as open(). Cancelling also
    // clears the selection.
    model.userSelected({"outside"});
    auto alert = ui::render(ui::PresentedDialog{});
    EXPECT_TRUE(alert.find(ui::byText("Busy elsewhere is running elsewhere")).exists());
    EXPECT_TRUE(alert.find(ui::byText("Codex CLI is running it in another process (pid 4242), outside this app. "
                                      "Resuming it here starts a second one on the same transcript."))
                    .exists());
    std::vector<std::string> buttons;
    for (const ui::Node& button : alert.findAll(ui::byRole(ui::Role::button))) buttons.push_back(*button.accessibilityLabel());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "Resume Here Anyway"}));
    EXPECT_TRUE(alert.find(ui::byLabel("Cancel")).tap());
    EXPECT_TRUE(f.sessions->opened.empty());
    EXPECT_TRUE(model.selection().peek().empty());

    // The alert rendered above is used again: it follows the pending dialog, so the second
    // question appears in it.
    model.open("outside");
    EXPECT_TRUE(alert.find(ui::byLabel("Resume Here Anyway")).tap());
    ASSERT_EQ(f.sessions->opened.size(), 1u);
    // The start keeps the thread's own agent, folder and title, so the agent resumes where the
    // thread was.
    EXPECT_EQ(f.sessions->opened[0], (AgentStart{.agent = "codex", .thread = SessionID("outside"), .folder = "/w/lib",
                                                 .title = "Busy elsewhere"}));

    ScopedEnvironment home("HOME", "/home/tester");
    model.open("unknown-id");
    // An id the model does not know is resumed with the defaults, claude in the home folder and no
    // title. Nothing is known to be running it, so no question is asked.
    EXPECT_EQ(f.sessions->opened.back(),
              (AgentStart{.agent = "claude", .thread = SessionID("unknown-id"), .folder = "/home/tester"}));
    EXPECT_FALSE(ui::Dialogs::shared().front());
}

TEST(ThreadActions, RenameAppendsATitleRecordOrAsksTheHost) {
    ModelFixture f;
    auto file = f.home.transcript("/w/app", "c1", {line::typedPrompt("old title")}, f.now() - 5s);
    f.sessions->agentThreads = {AgentThread{.id = "x1", .agent = "codex", .title = "Codex one", .updated = f.now()}};
    ThreadsModel& model = f.started();
    std::string before = base::readTextFile(file);

    // Three names that change nothing: none at all, one that is blank once trimmed, and one that
    // equals the current title once trimmed. Each still ends the renaming, and the file must stay
    // the same to the byte.
    for (std::optional<std::string> name : {std::optional<std::string>(), std::optional<std::string>(" \n "),
                                            std::optional<std::string>(" old title ")}) {
        model.setRenaming("c1");
        model.rename("c1", name);
        EXPECT_EQ(model.renaming().peek(), std::nullopt);
    }
    EXPECT_EQ(base::readTextFile(file), before);

    model.rename("c1", "  New \"name\"/x\n");
    // The name is trimmed and then escaped as JSON, and the record goes at the end on a line of
    // its own; what was there before is untouched.
    EXPECT_EQ(base::readTextFile(file),
              before + R"({"type":"custom-title","customTitle":"New \"name\"/x","sessionId":"c1"})" + "\n");
    // The model takes the new title from the transcript, so it shows only after the file has been
    // read again.
    f.advanceAndSettle(1s);
    EXPECT_EQ(model.thread("c1")->title, "New \"name\"/x");

    // A transcript deleted meanwhile is not made again.
    std::filesystem::remove(file);
    model.rename("c1", "Another");
    EXPECT_FALSE(std::filesystem::exists(file));

    model.rename("x1", "Codex renamed");
    // The host is asked from the loop, so the request is not there until the loop has run.
    f.loop.loop.runUntilIdle();
    ASSERT_EQ(f.sessions->renamed.size(), 1u);
    EXPECT_EQ(f.sessions->renamed[0], (std::pair<std::string, SessionID>{"codex", "x1"}));
    // Counted after the rename has gone out, so that the one extra query can only be the read that
    // follows it.
    std::size_t reads = f.sessions->threadQueries.size();
    f.loop.loop.advance(1s);
    EXPECT_EQ(f.sessions->threadQueries.size(), reads + 1);  // the agent source re-reads after a rename
}

// On a disk that fills up in the middle of the title record, the transcript is left as it was
// (the agent's next line is not glued onto part of a record) and the person is told.
TEST(ThreadActions, ARenameThatDoesNotFitLeavesTheTranscriptAsItWas) {
    ModelFixture f;
    vexo::testing::TestMounts mounts;
    const std::filesystem::path folder = f.home.projects() / "-w-app";
    // The small disk is mounted on the project folder before the transcript is written, so that
    // the transcript lands on it. Where such a mount can't be made the test is skipped.
    if (auto why = mounts.small(folder, 64 * 1024)) GTEST_SKIP() << *why;
    auto file = f.home.transcript("/w/app", "c1", {line::typedPrompt("old title")}, f.now() - 5s);
    // Padded so that the file's last page has room for only a few bytes more.
    const std::size_t size = std::filesystem::file_size(file);
    // The padding record brings the file to 2 * 4096 - 6 = 8186 bytes, six short of a page
    // boundary. The frame takes 22 + 3 bytes, so a transcript of 200 would get 7961 spaces. The
    // subtraction is unsigned, so the transcript and frame together must not exceed 8186.
    const std::string open = R"({"type":"pad","text":")", close = "\"}\n";
    testing::ClaudeHome::append(file, open + std::string(2 * 4096 - 6 - size - open.size() - close.size(), ' ') + close,
                                f.now() - 5s);
    // Filled only after the padding is written. The six bytes left in the last page can still be
    // written but no new page can be had, so the title record fails partway through.
    vexo::testing::TestMounts::fill(folder / "filler");
    ThreadsModel& model = f.started();
    const std::string before = base::readTextFile(file);

    model.rename("c1", "A name that needs the next page");
    EXPECT_EQ(base::readTextFile(file), before);
    std::optional<ui::Dialogs::Pending> alert = ui::Dialogs::shared().front();
    ASSERT_TRUE(alert);
    auto shown = ui::render(ui::PresentedDialog{});
    // The alert names the thread by its old title, since the new one was not stored.
    EXPECT_TRUE(shown.find(ui::byText("Couldn't rename old title")).exists());
    EXPECT_EQ(f.host->logLines.back().event, "thread.rename.failed");
}

TEST(ThreadActions, DeleteEndsSessionsAndTrashesTranscripts) {
    ModelFixture f;
    // The Trash is looked for under XDG_DATA_HOME, so pointing it into the temporary home keeps
    // the deleted files there.
    ScopedEnvironment data("XDG_DATA_HOME", (f.home.path() / "data").string());
    auto file = f.home.transcript("/w/app", "c1", {line::typedPrompt("doomed")}, f.now() - 5s);
    // A folder named after the thread, next to its transcript; it has to go to the Trash along
    // with the file.
    std::filesystem::create_directories(f.home.projects() / "-w-app" / "c1" / "tool-results");
    f.sessions->agentThreads = {AgentThread{.id = "x1", .agent = "codex", .title = "Codex one", .updated = f.now()}};
    UUID tab = UUID::random();
    f.host->fakeWorkspace->tabs = {OpenTab{TabInfo{tab, "vexo.session", "t"}, bytes(R"({"thread":"c1"})")}};
    f.sessions->sessions = {SessionInfo{.id = "c1", .agent = "claude", .activity = SessionActivity::idle()}};
    ThreadsModel& model = f.started();
    // "other" is selected but not deleted, to show that only the deleted ids leave the selection.
    model.userSelected({"c1", "x1", "other"});
    model.setDeleting({*model.thread("c1"), *model.thread("x1")});

    model.remove(model.deleting().peek());
    EXPECT_TRUE(model.deleting().peek().empty());
    EXPECT_EQ(f.host->fakeWorkspace->closedTabs, std::vector<UUID>{tab});
    // Only c1 has a session to stop. x1 has none, so the host is not asked to stop it.
    EXPECT_EQ(f.sessions->stopped, std::vector<SessionID>{"c1"});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(f.home.projects() / "-w-app" / "c1"));
    EXPECT_TRUE(std::filesystem::exists(f.home.path() / "data" / "Trash" / "files" / "c1.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(f.home.path() / "data" / "Trash" / "files" / "c1"));
    EXPECT_EQ(model.selection().peek(), std::set<std::string>{"other"});
    // Both ids are announced in a single deletion, not one for each thread.
    EXPECT_EQ(f.threads->deletions, (std::vector<std::vector<std::string>>{{"c1", "x1"}}));
    f.loop.loop.runUntilIdle();
    // Only the codex thread is removed through the host; the Claude one was dealt with by moving
    // its files.
    EXPECT_EQ(f.sessions->removed, (std::vector<std::pair<std::string, SessionID>>{{"codex", "x1"}}));

    // An id that is not a plain file name never reaches the Trash.
    ThreadRecord unsafe{.id = "../c2", .title = "t", .transcript = URL::fileURL((f.home.projects() / "keep.jsonl").string())};
    // The transcript exists and has a plain name of its own, so its survival shows that the id
    // alone is enough to hold the deletion of files back.
    testing::ClaudeHome::write(f.home.projects() / "keep.jsonl", "x\n", f.now());
    model.remove({unsafe});
    EXPECT_TRUE(std::filesystem::exists(f.home.projects() / "keep.jsonl"));

    // The second entry comes from the thread whose files were kept: its deletion is announced all
    // the same.
    ASSERT_EQ(f.threads->deletions.size(), 2u);
    model.remove({});
    EXPECT_EQ(f.threads->deletions.size(), 2u);  // nothing announced for no threads
}

TEST(ThreadActions, ReferenceResumeCommandAndQuoting) {
    ScopedEnvironment home("HOME", "/home/tester");
    ModelFixture f;
    f.sessions->agentList = {{"claude", "Claude Code"}};
    ThreadsModel& model = f.started();
    // No agent is given, so the record keeps its default; the expected texts show that this is
    // claude.
    ThreadRecord record{.id = "abc-123",
                        .title = "Fix it",
                        .folder = "/home/tester/code/my app",
                        .transcript = URL::fileURL("/home/tester/.claude/projects/x/abc-123.jsonl"),
                        .live = ThreadRecord::Live{5, Activity::idle, "fixer"}};
    EXPECT_EQ(model.reference(record),
              "Claude Code session \"fixer\" (id abc-123): Fix it. Folder: ~/code/my app. Transcript: "
              "~/.claude/projects/x/abc-123.jsonl");
    // An agent missing from the list is named by its id, and a running name, folder or transcript
    // that is absent drops out with its label.
    EXPECT_EQ(model.reference(ThreadRecord{.id = "q", .title = "Bare", .agent = "other"}), "other session (id q): Bare");

    // The tilde stays outside the quotes because a shell does not expand it inside them; only the
    // rest of the path is quoted, for its space.
    EXPECT_EQ(ThreadsModel::resumeCommand(record), "cd ~/'code/my app' && claude --resume abc-123");
    record.folder = "/home/tester";
    EXPECT_EQ(ThreadsModel::resumeCommand(record), "cd ~ && claude --resume abc-123");
    record.folder = "/srv/it's";
    // A single quote can't be escaped within single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again.
    EXPECT_EQ(ThreadsModel::resumeCommand(record), "cd '/srv/it'\\''s' && claude --resume abc-123");
    record.folder.reset();
    EXPECT_EQ(ThreadsModel::resumeCommand(record), "claude --resume abc-123");
    record.agent = "codex";
    EXPECT_EQ(ThreadsModel::resumeCommand(record), "codex resume abc-123");

    EXPECT_EQ(ThreadsModel::tilde("/home/tester"), "~");
    EXPECT_EQ(ThreadsModel::tilde("/home/tester/x"), "~/x");
    // The home folder must match up to a slash or the end; a longer name that merely begins with
    // it is left alone.
    EXPECT_EQ(ThreadsModel::tilde("/home/testerx/y"), "/home/testerx/y");

    struct Case {
        std::string text;
        std::string quoted;
    };
    // Letters, digits and combining marks of any script stay bare, as does the listed punctuation.
    // An empty text becomes '' so that it remains an argument, and a tilde is quoted even in the
    // middle of a word.
    for (const Case& c : {Case{"abc-123_x.y/z=1:2@3%4+5,6", "abc-123_x.y/z=1:2@3%4+5,6"}, Case{"caf\u00e9\u0301\u0663", "caf\u00e9\u0301\u0663"},
                          Case{"two words", "'two words'"}, Case{"it's", "'it'\\''s'"}, Case{"", "''"},
                          Case{"a~b", "'a~b'"}, Case{"line\n", "'line\n'"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ThreadsModel::shellQuote(c.text), c.quoted);
    }
    // The HTML put there first has to be gone after the copy, its type as well as its text.
    ui::Pasteboard::general().setString("before", "public.html");
    model.copy("text");
    EXPECT_EQ(ui::Pasteboard::general().string(), "text");
    EXPECT_EQ(ui::Pasteboard::general().types(), std::vector<std::string>{"public.utf8-plain-text"});
}

}  // namespace
}  // namespace vexo::strands
