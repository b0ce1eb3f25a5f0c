// Tests of the Codex thread store on a Codex home and link folder made by the test: binding new
// threads to sessions, listing, titles, relevance, replies, and archiving through a stand-in CLI.

#include "CodexStore.h"

#include "TestSupport/ScratchFolder.h"
#include "tests/CodexHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace vexo::quillbridge {
namespace {

using namespace std::chrono_literals;

// Exercises the store against a real SQLite database and real link files in a scratch folder. The
// database writer stays open beside the store, so a test can add rows and rollouts without the
// store being told, then either report the changed path through relevant and list again, or ask
// for one thread directly. Listing also binds: a link made by prepare has a folder and a creation
// time, and a row that fits both becomes the link's thread, which readLink then shows. Link times
// pass through this conversion because the database columns hold milliseconds since the epoch.
std::int64_t millisecondsOf(Date date) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

// Member order matters: the paths come from folder, and db creates the home and its table before
// store is built on it. Destruction runs backwards, so the store goes first, then the writer
// closes, and the folder goes last.
struct StoreFixture {
    testing::ScratchFolder folder;
    std::filesystem::path home = folder.folder("codex");
    std::filesystem::path app = folder.folder("app");
    CodexStateFixture db{home};
    CodexStore store{home, folder / "links"};
    std::int64_t now = millisecondsOf(std::chrono::system_clock::now());

    // Writes an unbound link for the app folder; its creation time in milliseconds.
    std::int64_t unboundLink(const std::string& name, const std::string& linkFolder) {
        // The time is read back from the link rather than taken from the clock, so rows can be
        // placed at exact offsets from the value the store compares. If prepare wrote no link,
        // value() throws and the test fails here.
        store.prepare(name, linkFolder);
        return millisecondsOf(store.readLink(name).value().created);
    }
    // A missing link throws, while an empty result means that the link exists and has no thread
    // yet.
    std::optional<std::string> boundThread(const std::string& name) { return store.readLink(name).value().thread; }
    // A listing after the database changed, as the host lists after its watcher saw the change.
    std::vector<AgentThread> listed(std::int64_t limit = 50) {
        // The store answers from its cached list until relevant accepts a changed path, so this
        // call has to come before list for new rows to be seen and bound.
        EXPECT_TRUE(store.relevant({(home / "state_5.sqlite").string()}));
        return store.list(Date(), limit);
    }
};

// The two offsets lie on either side of the limit: a thread made 3000 ms before its link is bound,
// one made 6000 ms before is not. Each pass has its own fixture, so no link or row carries over.
TEST(CodexStore, BindsAThreadMadeAtMostFiveSecondsBeforeTheLink) {
    for (auto [before, binds] : {std::pair{3000, true}, std::pair{6000, false}}) {
        SCOPED_TRACE(before);
        StoreFixture f;
        std::int64_t created = f.unboundLink("s1", f.app.string());
        f.db.insert({.id = "t1", .created = created - before, .updated = f.now, .cwd = f.app.string()});
        f.listed();
        EXPECT_EQ(f.boundThread("s1"), binds ? std::optional<std::string>("t1") : std::nullopt);
    }
}

TEST(CodexStore, OlderLinkTakesTheEarlierThread) {
    StoreFixture f;
    // The file system stamps birth times with a coarse clock: make the second link until it is
    // younger, so name order cannot stand in for age.
    std::int64_t first = f.unboundLink("s-b", f.app.string());
    while (f.unboundLink("s-a", f.app.string()) == first) f.store.remove("s-a", std::nullopt);
    // Both threads start well after the first link, in its folder, so the pairing order decides.
    // "later" is inserted first and was updated last, so pairing by insertion or by listing order
    // would hand it to the older link "s-b" and fail.
    f.db.insert({.id = "later", .created = first + 90'000, .updated = f.now, .cwd = f.app.string()});
    f.db.insert({.id = "earlier", .created = first + 30'000, .updated = f.now - 1, .cwd = f.app.string()});
    f.listed();
    EXPECT_EQ(f.boundThread("s-b"), "earlier");
    EXPECT_EQ(f.boundThread("s-a"), "later");
}

// The link names the folder through a symlink while the rows hold the real path, so a match needs
// the symlink resolved. The editor row has the right folder and the link's exact creation time,
// which leaves its source as the one reason not to bind it.
TEST(CodexStore, NeverBindsEditorThreadsButFollowsSymlinkedFolders) {
    StoreFixture f;
    std::filesystem::create_directory_symlink(f.app, f.folder / "app-link");
    std::int64_t created = f.unboundLink("s1", (f.folder / "app-link").string());
    f.db.insert({.id = "editor", .created = created, .updated = f.now, .source = "vscode", .cwd = f.app.string()});
    f.listed();
    EXPECT_EQ(f.boundThread("s1"), std::nullopt);

    f.db.insert({.id = "cli", .created = created + 1000, .updated = f.now + 1, .cwd = f.app.string()});
    std::vector<AgentThread> threads = f.listed();
    EXPECT_EQ(f.boundThread("s1"), "cli");
    // Not being bound does not hide the editor thread: it is listed under its own id. The bound
    // thread appears under the session's name, and comes first because its update time is 1 ms
    // newer.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0].id.rawValue, "s1");
    EXPECT_EQ(threads[1].id.rawValue, "editor");
}

// Binding has to consider more rows than the listing returns. With a limit of 1 the listing shows
// just "newer"; if binding looked at that row alone, "s1" would take it instead of "own", which
// was created a second earlier.
TEST(CodexStore, SmallListingLimitBindsNothingWrong) {
    // The link's own thread is older than the one a listing of one row shows.
    StoreFixture f;
    std::int64_t created = f.unboundLink("s1", f.app.string());
    f.db.insert({.id = "own", .created = created + 1000, .updated = f.now - 5000, .cwd = f.app.string()});
    f.db.insert({.id = "newer", .created = created + 2000, .updated = f.now, .cwd = f.app.string()});
    std::vector<AgentThread> threads = f.listed(1);
    EXPECT_EQ(f.boundThread("s1"), "own");
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].id.rawValue, "newer");
}

// When the session's name is already a thread's id, prepare binds the link itself, with no listing
// in between. The row must therefore exist before prepare runs. Its creation time is the fixture's
// fixed default, so the binding rests on the id and not on nearness in time.
TEST(CodexStore, ResumingUnderTheThreadsOwnIdBindsAtOnce) {
    StoreFixture f;
    f.db.insert({.id = "t7", .updated = f.now, .cwd = f.app.string(),
                 .rolloutText = R"({"type":"event_msg","payload":{"type":"user_message","message":"hello"}})"
                                "\n"});
    f.store.prepare("t7", f.app.string());
    EXPECT_EQ(f.boundThread("t7"), "t7");
    std::vector<AgentThread> threads = f.store.list(Date(), 50);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].id.rawValue, "t7");
    EXPECT_EQ(threads[0].lastPrompt, "hello");
    EXPECT_EQ(threads[0].folder, f.app.string());
    EXPECT_EQ(threads[0].agent, "");
}

// Names with a slash or a leading dot make no link, and remove gives no status for them.
TEST(CodexStore, LinkNamesStayInsideTheLinkFolder) {
    StoreFixture f;
    for (std::string name : {".titles.json", "../outside", "a/b", ".hidden"}) {
        SCOPED_TRACE(name);
        f.store.prepare(name, f.app.string());
        EXPECT_EQ(f.store.remove(name, std::nullopt), std::nullopt);
    }
    // Titles must survive a prepare under the name ".titles.json", which would otherwise be an
    // ordinary file name in the link folder.
    f.store.rename("s1", "Mine");
    f.store.prepare(".titles.json", f.app.string());
    EXPECT_EQ(f.store.titles(), (std::map<std::string, std::string>{{"s1", "Mine"}}));
    // From the folder "links", the name "../outside" would land here, beside it.
    EXPECT_FALSE(std::filesystem::exists(f.folder / "outside"));
    EXPECT_TRUE(f.store.allLinks().empty());
}

// A title set by rename wins over the database name, and a thread with neither has no title. The
// falling update times fix the order as a, b, c, so the titles can be compared as one list.
TEST(CodexStore, TitlesOverDatabaseNames) {
    StoreFixture f;
    f.db.insert({.id = "a", .updated = f.now, .name = "From Codex"});
    f.db.insert({.id = "b", .updated = f.now - 1, .name = "Also Codex"});
    f.db.insert({.id = "c", .updated = f.now - 2});
    f.store.rename("b", "Mine");
    std::vector<std::optional<std::string>> titles;
    for (const AgentThread& thread : f.store.list(Date(), 50)) titles.push_back(thread.title);
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{"From Codex", "Mine", std::nullopt}));
}

TEST(CodexStore, RelevantChangesInvalidateTheList) {
    StoreFixture f;
    EXPECT_TRUE(f.store.list(Date(), 50).empty());
    f.db.insert({.id = "t1", .updated = f.now});
    EXPECT_TRUE(f.store.list(Date(), 50).empty());  // cached
    std::string home = f.home.string();
    // Changes to the shared-memory file or the configuration leave the cached list in place, so
    // the listing after them is still empty though the row exists.
    for (std::string path : {home + "/state_5.sqlite-shm", home + "/config.toml"}) EXPECT_FALSE(f.store.relevant({path}));
    EXPECT_TRUE(f.store.list(Date(), 50).empty());
    // One path that matters is enough for the whole batch to count, whatever else is in it.
    EXPECT_TRUE(f.store.relevant({home + "/config.toml", home + "/state_5.sqlite-wal"}));
    EXPECT_EQ(f.store.list(Date(), 50).size(), 1u);
    EXPECT_TRUE(f.store.relevant({home + "/sessions/2026/12/14/rollout-x.jsonl"}));
}

TEST(CodexStore, ReplyAndActivityFollowTheBoundRollout) {
    StoreFixture f;
    std::int64_t created = f.unboundLink("s1", f.app.string());
    // With a link but no thread behind it, the store reports no reply and an idle session rather
    // than failing.
    EXPECT_EQ(f.store.lastReply("s1"), std::nullopt);
    EXPECT_EQ(f.store.activity("s1"), SessionActivity::idle());
    f.db.insert({.id = "t1", .created = created, .updated = f.now, .cwd = f.app.string(),
                 .rolloutText = R"({"type":"event_msg","payload":{"type":"task_started"}})"
                                "\n"
                                R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"text":"Echo: hi"}]}})"
                                "\n"});
    // No change was reported and nothing was listed since the insert, so lastReply has to look for
    // the thread in the database itself.
    EXPECT_EQ(f.store.lastReply("s1"), "Echo: hi");  // binds on the way
    // The rollout has a started task and no event that ends it, which reads as working even though
    // a reply is already there.
    EXPECT_EQ(f.store.activity("s1"), SessionActivity::working());
    // The thread's own id leads to the same rollout as the session's name.
    EXPECT_EQ(f.store.lastReply("t1"), "Echo: hi");
}

TEST(CodexStore, DeleteArchivesWithTheCliAndForgetsTheLink) {
    StoreFixture f;
    std::filesystem::path record = f.folder / "record";
    // printf repeats its format for each argument, so the record holds one argument per line. The
    // exit status 3 lets the test see that remove hands back the program's own status.
    std::filesystem::path codex = f.folder.file("bin/codex", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() +
                                                                 "'\nexit 3\n");
    ::chmod(codex.c_str(), 0755);
    f.store.prepare("-s", f.app.string());
    // The row is created at the link's exact time and never listed, so remove must bind the link
    // before it knows which thread to archive.
    f.db.insert({.id = "t1", .created = millisecondsOf(f.store.readLink("-s")->created), .updated = f.now,
                 .cwd = f.app.string()});

    EXPECT_EQ(f.store.remove("-s", codex.string()), 3);
    std::ifstream in(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "archive\n--\nt1\n");
    // The link is gone even though the program exited with 3: forgetting it does not depend on the
    // archiving succeeding.
    EXPECT_FALSE(f.store.readLink("-s"));

    f.store.prepare("s2", f.app.string());
    // No thread and no program means nothing to run, hence no status, but the link is still
    // removed.
    EXPECT_EQ(f.store.remove("s2", std::nullopt), std::nullopt);
    EXPECT_FALSE(f.store.readLink("s2"));
}

TEST(CodexStore, SummariesAreReadAgainOnlyWhenTheRolloutChanges) {
    StoreFixture f;
    std::string prompt = R"({"type":"event_msg","payload":{"type":"user_message","message":"first"}})" "\n";
    std::filesystem::path rollout = f.db.insert({.id = "t1", .updated = f.now, .rolloutText = prompt});
    EXPECT_EQ(f.store.summary(rollout.string()).lastPrompt, "first");

    // Same size and time: the cached summary, though the bytes differ.
    auto stamp = std::filesystem::last_write_time(rollout);
    std::string same = prompt;
    // Both words have five letters, so the file keeps its size.
    same.replace(same.find("first"), 5, "other");
    std::ofstream(rollout, std::ios::trunc) << same;
    // Rewriting moved the modification time; putting it back leaves the content as the one
    // difference, which the cache does not look at.
    std::filesystem::last_write_time(rollout, stamp);
    EXPECT_EQ(f.store.summary(rollout.string()).lastPrompt, "first");

    // Appending makes the file longer, so the change is noticed by size even if the clock has not
    // moved on.
    std::ofstream(rollout, std::ios::app) << R"({"type":"event_msg","payload":{"type":"user_message","message":"second"}})" "\n";
    EXPECT_EQ(f.store.summary(rollout.string()).lastPrompt, "second");
    std::filesystem::remove(rollout);
    // A removed rollout gives an empty summary, not the last cached one.
    EXPECT_EQ(f.store.summary(rollout.string()), Tail{});
}

// The home is never created here. A link can still be prepared, but the queries answer with empty
// values instead of errors.
TEST(CodexStore, WithoutADatabaseEverythingIsEmpty) {
    testing::ScratchFolder folder;
    CodexStore store(folder / "no-home", folder / "links");
    store.prepare("s1", folder.path().string());
    EXPECT_TRUE(store.list(Date(), 50).empty());
    EXPECT_EQ(store.rollout("s1"), std::nullopt);
    EXPECT_EQ(store.lastReply("s1"), std::nullopt);
    EXPECT_EQ(store.activity("s1"), SessionActivity::idle());
}

}  // namespace
}  // namespace vexo::quillbridge
