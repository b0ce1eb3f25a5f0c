// Tests of the Copilot session store on a Copilot home made by the test: which sessions are
// listed and how, relevance of changed paths, titles, and deleting to the Trash.

#include "CopilotStore.h"

#include "Base/FileIO.h"
#include "tests/CopilotHome.h"

#include "TestSupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace vexo::wingman {
namespace {

using namespace std::chrono_literals;

// Drives the store against session folders written to disk, then compares its rows, titles and
// lookups with what those folders hold. The fixture points one store at a scratch home and a
// separate support folder, and the tests change files between listings. Because the store keeps
// rows between listings, a test that changes session files must call invalidate, or go through
// relevant or remove, before it expects new rows. Tests that delete or rename point XDG_DATA_HOME
// into the scratch folder, so the Trash they check is their own.
constexpr const char* idA = "0a1b2c3d-0000-4000-8000-00000000000a";
constexpr const char* idB = "0a1b2c3d-0000-4000-8000-00000000000b";
// Upper-case digits on purpose: the id must be accepted and listed as it is spelt.
constexpr const char* idC = "0A1B2C3D-0000-4000-8000-00000000000C";

// The scratch folder is declared first because the other two members take their paths from it, and
// it is destroyed last. listedIDs drops the cached rows before it lists, so each call sees the
// files as they are now.
struct CopilotStoreFixture {
    testing::ScratchFolder folder;
    CopilotHomeFixture home{folder / "home"};
    CopilotStore store{folder / "home", folder / "support"};

    std::vector<std::string> listedIDs(Date since = Date(), std::int64_t limit = 50) {
        store.invalidate();
        std::vector<std::string> ids;
        for (const AgentThread& thread : store.list(since, limit)) ids.push_back(thread.id.rawValue);
        return ids;
    }
};

TEST(CopilotStore, ListsRecentSessionsWithTheirFacts) {
    CopilotStoreFixture f;
    // Has a valid events file, but its folder name is not a UUID, so it must not be listed.
    f.home.session("notes", copilotMessage("user.message", "not a session"));
    std::filesystem::create_directories(f.home.state() / idB);  // no events file
    // This session is 22 days old and the call below asks for 30 days, so it is the store's own
    // shorter age limit that leaves it out.
    f.home.sessionAged(idC, 22 * 24h, copilotMessage("user.message", "too old"));
    std::filesystem::path events = f.home.session(
        idA,
        copilotEvent("session.start", R"({"context":{"cwd":"/work/app"}})") +
            copilotMessage("user.message", "fix it", "2026-01-01T10:00:00Z") + copilotEvent("assistant.turn_start"),
        "name: Fix the build\n");
    // The lock is made as a folder, since the entry's name alone decides, and it carries this
    // test's pid, which is certainly alive.
    std::filesystem::create_directories(f.home.state() / idA / ("inuse." + std::to_string(::getpid()) + ".lock"));

    std::vector<AgentThread> threads = f.store.list(std::chrono::system_clock::now() - 30 * 24h, 50);
    ASSERT_EQ(threads.size(), 1u);
    const AgentThread& thread = threads[0];
    EXPECT_EQ(thread.id.rawValue, idA);
    EXPECT_EQ(thread.agent, "");
    EXPECT_EQ(thread.title, "Fix the build");
    EXPECT_EQ(thread.folder, "/work/app");
    EXPECT_EQ(thread.firstPrompt, "fix it");
    EXPECT_EQ(thread.lastPrompt, "fix it");
    EXPECT_EQ(thread.transcript, URL::fileURL(events.string()));
    EXPECT_EQ(thread.updated, base::parseISO8601("2026-01-01T10:00:00Z"));  // the turn, earlier than the file
    // Running needs the live lock; working comes from the turn start that no later turn end
    // follows.
    EXPECT_EQ(thread.running, (AgentThread::Running{::getpid(), SessionActivity::working()}));
    // The log holds no assistant message, so there is no reply to give.
    EXPECT_EQ(f.store.lastReply(idA), std::nullopt);
    EXPECT_EQ(f.store.activity(idA), SessionActivity::working());
}

TEST(CopilotStore, NewestFirstAndEqualTimesInListingOrder) {
    CopilotStoreFixture f;
    Date same = std::chrono::system_clock::now() - 1h;
    for (const char* id : {idA, idB, idC}) testing::setModified(f.home.session(id, "{}\n"), same);
    std::vector<std::string> listing;
    // Directory order is up to the file system, so the expected order for equal times is read from
    // the same folder and not assumed.
    for (const auto& entry : std::filesystem::directory_iterator(f.home.state()))
        listing.push_back(entry.path().filename().string());
    EXPECT_EQ(f.listedIDs(), listing);

    // One second newer moves the last session to the front, while the other two keep their listing
    // order.
    testing::setModified(f.home.state() / listing[2] / "events.jsonl", same + 1s);
    EXPECT_EQ(f.listedIDs(), (std::vector<std::string>{listing[2], listing[0], listing[1]}));
    // The `since` bound is inclusive: a session changed exactly at that time is still listed.
    EXPECT_EQ(f.listedIDs(same + 1s), std::vector<std::string>{listing[2]});
    EXPECT_EQ(f.listedIDs(Date(), 2), (std::vector<std::string>{listing[2], listing[0]}));
}

TEST(CopilotStore, NonInteractiveSessionsUseUpTheirPlace) {
    CopilotStoreFixture f;
    testing::setModified(f.home.session(idA, copilotMessage("system.message", "running in non-interactive mode")),
                         std::chrono::system_clock::now());
    testing::setModified(f.home.session(idB, "{}\n"), std::chrono::system_clock::now() - 1min);
    testing::setModified(f.home.session(idC, "{}\n"), std::chrono::system_clock::now() - 2min);
    // The limit is applied before non-interactive sessions are dropped: the newest two are idA and
    // idB, idA goes, and idC does not move up to take its place.
    EXPECT_EQ(f.listedIDs(Date(), 2), std::vector<std::string>{idB});
    EXPECT_EQ(f.listedIDs(), (std::vector<std::string>{idB, idC}));
}

TEST(CopilotStore, StaleLockLeavesTheSessionNotRunning) {
    CopilotStoreFixture f;
    // Gets a pid that belonged to a real process and is now free. The wait matters: until the
    // child is reaped it still exists as a zombie, and a probe with signal 0 would find it alive.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    f.home.session(idA, "{}\n");
    f.folder.file("home/session-state/" + std::string(idA) + "/inuse." + std::to_string(gone) + ".lock");
    std::vector<AgentThread> threads = f.store.list(Date(), 50);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].running, std::nullopt);
    EXPECT_EQ(f.store.holder(idA), std::nullopt);
}

// A workspace name or a stored title of any size is listed cut to the thread list's limit, so no
// list or answer that carries it grows with it.
TEST(CopilotStore, TitlesAreCutToTheThreadListsLimit) {
    CopilotStoreFixture f;
    testing::ScopedEnvironment data("XDG_DATA_HOME", (f.folder / "data").string());
    // The first character takes two bytes in UTF-8 and the rest one each, so a cut after
    // titleLimit characters is titleLimit + 1 bytes long. A cut counted in bytes would fail the
    // comparison below.
    const std::string huge = "\u00e9" + std::string(5 * 1024 * 1024, 'w');
    f.home.session(idA, "{}\n", "name: " + huge + "\n");
    f.home.session(idB, "{}\n", "name: Other\n");
    // One session gets the long title from its workspace file and the other from the stored
    // titles, so both sources meet the limit.
    f.store.rename(idB, huge);
    std::vector<AgentThread> threads = f.store.list(Date(), 50);
    ASSERT_EQ(threads.size(), 2u);
    for (const AgentThread& thread : threads) {
        ASSERT_TRUE(thread.title);
        EXPECT_EQ(*thread.title, huge.substr(0, AgentThread::titleLimit + 1)) << thread.id.rawValue;
    }
}

TEST(CopilotStore, StoredTitlesWinAndOutliveADeletedSession) {
    CopilotStoreFixture f;
    testing::ScopedEnvironment data("XDG_DATA_HOME", (f.folder / "data").string());
    f.home.session(idA, "{}\n", "name: From the CLI\n");
    f.home.session(idB, "{}\n", "name: Other\n");
    ASSERT_TRUE(f.store.instructionsFolder(idA, "Be brief."));

    // An empty stored title is still a title: it must hide the name from the CLI, not fall back to
    // it.
    f.store.rename(idA, "");
    f.store.rename(idB, "Mine");
    EXPECT_EQ(f.store.titles(), (std::map<std::string, std::string>{{idA, ""}, {idB, "Mine"}}));
    for (const AgentThread& thread : f.store.list(Date(), 50))
        EXPECT_EQ(thread.title, thread.id.rawValue == idA ? "" : "Mine");

    f.store.remove(idA);
    EXPECT_TRUE(std::filesystem::exists(f.folder / "data/Trash/files" / idA / "workspace.yaml"));
    EXPECT_FALSE(std::filesystem::exists(f.home.state() / idA));
    EXPECT_FALSE(std::filesystem::exists(f.folder / "support/instructions" / idA));
    // The stored title stays behind although the session folder and its instructions are gone.
    EXPECT_EQ(f.store.titles().count(idA), 1u);
    EXPECT_EQ(f.store.list(Date(), 50).size(), 1u);  // the cache went with the session

    // One value that is not a string makes the whole file count as having no titles; the valid "x"
    // is not kept.
    base::writeFileAtomically(f.folder / "support/titles.json", R"({"x":"y","z":3})");
    EXPECT_TRUE(f.store.titles().empty());
}

TEST(CopilotStore, IdsReachPathsOnlyAsUuids) {
    CopilotStoreFixture f;
    testing::ScopedEnvironment data("XDG_DATA_HOME", (f.folder / "data").string());
    // This folder sits beside session-state, where "../secret" would lead. It holds a reply and a
    // live lock, so an id that reached the path would show up as a result below.
    std::filesystem::path outside = f.folder.file("home/secret/events.jsonl", copilotMessage("assistant.message", "x"));
    f.folder.file("home/secret/inuse." + std::to_string(::getpid()) + ".lock");
    // The last id begins with a valid UUID, so checking only the start of the text would let it
    // through.
    for (const std::string& id : std::vector<std::string>{"../secret", "..", "", std::string(idA) + "/.."}) {
        SCOPED_TRACE(id);
        f.store.remove(id);
        EXPECT_EQ(f.store.lastReply(id), std::nullopt);
        EXPECT_EQ(f.store.holder(id), std::nullopt);
        EXPECT_EQ(f.store.events(id), std::nullopt);
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST(CopilotStore, ChangesInsideTheSessionStateFolderAreRelevant) {
    testing::ScratchFolder folder;
    std::filesystem::path real = folder.folder("real-home");
    // The store is given the symlink, yet a change may be reported under the resolved path; the
    // last case below checks that both spellings match.
    std::filesystem::create_directory_symlink(real, folder / "home");
    CopilotHomeFixture home(folder / "home");
    home.session(idA, "{}\n");
    CopilotStore store(folder / "home", folder / "support");
    std::string state = (folder / "home/session-state").string();
    struct Case {
        std::string path;
        bool relevant;
    };
    // The bare folder does not count, but the same path with a trailing slash does.
    // "session-statex" shares the leading text and must be refused, so a plain prefix comparison
    // is not enough.
    const std::vector<Case> cases{
        {state, false},
        {(folder / "home/config.json").string(), false},
        {(folder / "home/session-statex/a").string(), false},
        {state + "/", true},
        {state + "/" + idA + "/events.jsonl", true},
        {(real / "session-state" / idA / "workspace.yaml").string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(store.list(Date(), 50).size(), 1u);  // fills the row cache
        home.session(idB, "{}\n");
        EXPECT_EQ(store.relevant({"/elsewhere", c.path}), c.relevant);
        // The row count shows whether the cache was dropped: two rows mean the new session was
        // read, one means the old list was served again.
        EXPECT_EQ(store.list(Date(), 50).size(), c.relevant ? 2u : 1u);
        // Puts the home back to one session and empties the cache, so the next case starts from
        // the same state.
        std::filesystem::remove_all(home.state() / idB);
        store.invalidate();
    }
}

}  // namespace
}  // namespace vexo::wingman
