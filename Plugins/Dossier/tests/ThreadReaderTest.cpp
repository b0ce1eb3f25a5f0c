// Tests of reading a thread: locating its transcript, its live session from registrations, and
// the pictures and files of a snapshot that exist now.

#include "ThreadReader.h"
#include "TranscriptFold.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <future>

namespace vexo::dossier {
namespace {

namespace fs = std::filesystem;

// Checks how a thread's transcript is found, which registered process counts as its live session,
// and which pictures and files of a snapshot are kept. Apart from the path and status tables, the
// tests build a small config folder in scratch space, with transcripts under projects and
// registrations under sessions, and read it through ThreadReader. Most call readNow, which answers
// directly; the last goes through read, which answers by callback from a queue.
TEST(ThreadReader, MergedPathDropsTheLaneWorktree) {
    // Each case pairs a path with its place outside the worktree, or nullopt when there is nothing
    // to cut. Only the first ".lane/trees" and the name after it go: the nested path loses x and
    // keeps y. Matching heeds case, so ".Lane" is left alone.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/p/app/.lane/trees/fix-login/src/a.ts", "/p/app/src/a.ts"},
        {"/p/app/.lane/trees/fix-login", "/p/app"},
        {"/p/app/.lane/trees/x/.lane/trees/y/b", "/p/app/.lane/trees/y/b"},
        {"/p/app/src/a.ts", std::nullopt},
        {"/p/app/.Lane/trees/x/a", std::nullopt},
    };
    for (const auto& [path, merged] : cases) EXPECT_EQ(ThreadReader::mergedPath(path), merged) << path;
}

// The order of the members matters: home is made inside scratch, and reader is built from both.
struct ReaderHome : ::testing::Test {
    vexo::testing::ScratchFolder scratch;
    fs::path home = scratch.folder("claude");
    ThreadReader reader{home, scratch / "pasted"};

    // The content may stay empty, since locating a transcript needs only the file to exist.
    fs::path transcript(std::string_view key, std::string_view id, std::string_view content = "") {
        return scratch.file("claude/projects/" + std::string(key) + "/" + std::string(id) + ".jsonl", content);
    }
    void registration(std::string_view name, std::string_view json) {
        scratch.file("claude/sessions/" + std::string(name), json);
    }
};

TEST_F(ReaderHome, LocatesKnownThenFolderThenTheFirstListedProject) {
    const fs::path listedFirst = transcript("-0", "t1");
    transcript("-1", "t1");
    // The key is the folder's path with slash, space and dot each turned into a dash:
    // "/Users/me/my app.beta" gives "-Users-me-my-app-beta".
    const fs::path byFolder = transcript("-Users-me-my-app-beta", "t1");
    const fs::path known = transcript("-z", "other");

    // A known path that exists is taken as it is, even though its file is named after another
    // thread. The next line gives a known path that does not exist, so the folder decides.
    EXPECT_EQ(reader.readNow("t1", std::nullopt, known).transcript, known);
    EXPECT_EQ(reader.readNow("t1", "/Users/me/my app.beta", scratch / "moved.jsonl").transcript, byFolder);
    // No project matches this folder, so the projects are searched; three hold t1 and "-0" wins.
    EXPECT_EQ(reader.readNow("t1", "/elsewhere", std::nullopt).transcript, listedFirst);
    EXPECT_FALSE(reader.readNow("t2", "/elsewhere", std::nullopt).transcript);
    // An id with path parts must not be joined to a folder: from project "-1" this one would lead
    // to the t1 file in "-0".
    EXPECT_FALSE(reader.readNow("../-0/t1", std::nullopt, std::nullopt).transcript);
}

// Gives a pid that has just ended. The child leaves by _exit, so it runs none of the test
// program's exit handlers, and waitpid reaps it; until then it would still count as an existing
// process.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Files 1 to 5 each have one flaw: pid 0, an ended process, a pid given as a string, a status that
// is a number, and a name not ending in ".json". File 6 is the first sound one, so its "shell"
// status gives working and its name is used; file 7 is just as live but comes later.
TEST_F(ReaderHome, TheFirstLiveRegistrationGivesTheLiveState) {
    const std::string self = std::to_string(::getpid());
    registration("1.json", R"({"pid":0,"sessionId":"t","status":"busy"})");
    registration("2.json", R"({"pid":)" + std::to_string(endedProcess()) + R"(,"sessionId":"t","status":"busy"})");
    registration("3.json", R"({"pid":")" + self + R"(","sessionId":"t"})");
    registration("4.json", R"({"pid":)" + self + R"(,"sessionId":"t","status":7})");
    registration("5.json.tmp", R"({"pid":)" + self + R"(,"sessionId":"t","status":"busy"})");
    registration("6.json", R"({"pid":)" + self + R"(,"sessionId":"t","status":"shell","name":"fixer"})");
    registration("7.json", R"({"pid":)" + self + R"(,"sessionId":"t","status":"waiting"})");
    const Live expected{::getpid(), Live::Activity::working, "fixer"};
    EXPECT_EQ(reader.readNow("t", std::nullopt, std::nullopt).live, expected);
    EXPECT_FALSE(reader.readNow("u", std::nullopt, std::nullopt).live);

    // A status that is unknown, like "new", or absent reads as idle.
    const std::pair<std::optional<std::string>, std::string_view> statuses[] = {
        {"busy", "Working"}, {"shell", "Working"}, {"waiting", "Waiting for you"},
        {"idle", "Idle"},    {"new", "Idle"},      {std::nullopt, "Idle"},
    };
    for (const auto& [status, title] : statuses) EXPECT_EQ(Live::title(Live::activityOf(status)), title);
}

// One transcript line in which the Write tool writes the path. The second, 0 to 59, is padded to
// two digits, so 7 gives "00:00:07", and it sets the order in which the snapshot lists things.
std::string editLine(const fs::path& path, int second) {
    return R"({"type":"assistant","timestamp":"2026-01-01T00:00:)" + std::string(second < 10 ? "0" : "") +
           std::to_string(second) + R"(Z","message":{"content":[{"type":"tool_use","name":"Write","input":{"file_path":")" +
           path.string() + R"("}}]}})" "\n";
}

TEST_F(ReaderHome, SnapshotKeepsPicturesAndFilesThatExist) {
    // The thread works inside worktree x, so the folder expected at the end is the app folder that
    // holds it.
    std::string lines = R"({"type":"user","cwd":")" + (scratch / "app/.lane/trees/x").string() + "\"}\n";
    for (int i = 0; i < 20; ++i) lines += editLine(scratch.file("shots/" + std::to_string(i) + ".png"), i);
    // This picture is not created on disk: the summary still lists it, but the snapshot's pictures
    // and files leave it out.
    lines += editLine(scratch / "gone.png", 30);
    // Only the merged copy exists. The edits in worktrees x and y both lead to it, so they become
    // one file carrying the later time, second 41.
    const fs::path merged = scratch.file("app/src/a.ts");
    lines += editLine(scratch / "app/.lane/trees/x/src/a.ts", 40);
    lines += editLine(scratch / "app/.lane/trees/y/src/a.ts", 41);
    transcript("-k", "t", lines);

    const ThreadReader::Snapshot s = reader.readNow("t", std::nullopt, std::nullopt);
    ASSERT_TRUE(s.detail);
    // 20 pictures on disk and the missing one.
    EXPECT_EQ(s.detail->images.size(), 21u);
    // The newest come first and the list is cut at the limit: pictures 19 down to 8 are twelve.
    ASSERT_EQ(s.images.size(), ThreadReader::shownImages);
    EXPECT_EQ(s.images.front(), (scratch / "shots/19.png").string());
    EXPECT_EQ(s.images.back(), (scratch / "shots/8.png").string());
    // 20 pictures and the one merged source file; the missing picture is dropped.
    ASSERT_EQ(s.files.size(), 21u);
    EXPECT_EQ(s.files.front().path, merged.string());
    EXPECT_EQ(s.files.front().last, *TranscriptFold::date("2026-01-01T00:00:41Z"));
    EXPECT_EQ(s.filesFolder, (scratch / "app").string());
}

TEST_F(ReaderHome, ReadsRunOnTheQueueAndAnswerOnce) {
    registration("r.json", R"({"pid":)" + std::to_string(::getpid()) + R"(,"sessionId":"t"})");
    std::promise<ThreadReader::Snapshot> answer;
    // A second answer would make set_value throw. The promise is captured by reference, which
    // holds because get below blocks until the answer is in.
    reader.read("t", "/nowhere", std::nullopt, [&](ThreadReader::Snapshot s) { answer.set_value(std::move(s)); });
    const ThreadReader::Snapshot s = answer.get_future().get();
    EXPECT_FALSE(s.transcript);
    // A registration without a status still counts as live.
    EXPECT_TRUE(s.live);
    // With no transcript to name a folder, the one passed in is used, though it does not exist.
    EXPECT_EQ(s.filesFolder, "/nowhere");
}

}  // namespace
}  // namespace vexo::dossier
