// Tests of the transcript fold: prompts, files, pictures, links, tasks, cost and the summary's
// order, each fed as transcript lines.

#include "TranscriptFold.h"

#include "Base/Base64.h"
#include "Base/JsonParser.h"
#include "Base/Uuid.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vexo::dossier {
namespace {

using Kind = Transcript::Link::Kind;

// Feeds hand-written transcript lines through the fold and compares the summary that comes out.
// Each call starts a new fold and gives it the lines in order with one shared parser, so a test
// that adds a line folds everything again from the start. Small builders write the common records;
// they paste their arguments into the JSON without escaping, so a caller must pass text that is
// already valid there. Only the picture tests name a real folder for pasted pictures, because
// those folds save files to disk.
Transcript foldLines(const std::vector<std::string>& lines, const std::filesystem::path& pasted = "/nonexistent") {
    TranscriptFold fold(pasted);
    base::JsonParser parser;
    for (const std::string& line : lines) fold.feed(line, parser);
    return fold.transcript();
}

// The input is JSON text, not a plain string. An empty stamp or id leaves its member out
// altogether, which is how the tests get calls without a time; the id is what a later tool result
// refers to.
std::string toolUse(std::string_view name, std::string_view input, std::string_view stamp = "",
                    std::string_view id = "") {
    std::string line = R"({"type":"assistant",)";
    if (!stamp.empty()) line += R"("timestamp":")" + std::string(stamp) + R"(",)";
    line += R"("message":{"content":[{"type":"tool_use","name":")" + std::string(name) + R"(",)";
    if (!id.empty()) line += R"("id":")" + std::string(id) + R"(",)";
    return line + R"("input":)" + std::string(input) + "}]}}";
}

// The call id ties this result to an earlier tool use; a task's number, for one, is known only
// from such a result.
std::string toolResult(std::string_view callId, std::string_view text) {
    return R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":")" + std::string(callId) +
           R"(","content":")" + std::string(text) + R"("}]}})";
}

std::string assistantText(std::string_view text) {
    return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + std::string(text) + R"("}]}})";
}

// Only for stamps that parse: the optional is dereferenced unchecked.
Date at(std::string_view stamp) { return *TranscriptFold::date(stamp); }

// Broken JSON, JSON that is no object, and records without their members leave the summary equal
// to a new one, and none of them stops the fold.
TEST(TranscriptFold, NothingUsableGivesTheEmptySummary) {
    EXPECT_EQ(foldLines({"not json", "[1]", R"({"type":"summary"})", R"({"type":"user"})"}), Transcript());
}

TEST(TranscriptFold, PlainMembersFromTheirLatestRecords) {
    const Transcript t = foldLines({
        R"({"type":"summary","version":"1.0"})",
        R"({"type":"user","timestamp":"bad"})",
        R"({"type":"system","timestamp":"2026-01-02T03:04:05.250Z","gitBranch":"main","cwd":"/a"})",
        R"({"type":"user","timestamp":"2026-01-02T03:05:00Z","gitBranch":"","message":{"content":"hi"}})",
        R"({"type":"assistant","timestamp":"2026-01-02T03:06:00Z","message":{"model":"opus"}})",
        R"({"type":"assistant","isSidechain":true,"cwd":"/side","message":{"model":"haiku","content":"x"}})",
        R"({"type":"assistant","message":{"model":"<synthetic>"}})",
        R"({"type":"permission-mode","permissionMode":"plan"})",
        R"({"type":"cost-state","totalCostUSD":1.25,"totalLinesAdded":5,"totalLinesRemoved":0})",
    });
    EXPECT_EQ(t.version, "1.0");
    // The later record's empty branch does not replace "main".
    EXPECT_EQ(t.branch, "main");
    // The side chain's folder counts, being the latest given, while its model does not.
    EXPECT_EQ(t.cwd, "/side");
    // Neither the side chain's "haiku" nor the "<synthetic>" model replaces "opus", though both
    // come later.
    EXPECT_EQ(t.model, "opus");
    EXPECT_EQ(t.permissionMode, "plan");
    // The first stamp that parses, since "bad" is skipped. The fraction is read as a number: .250
    // and .25 are the same moment.
    EXPECT_EQ(t.started, at("2026-01-02T03:04:05.25Z"));
    EXPECT_EQ(t.updated, at("2026-01-02T03:06:00Z"));
    EXPECT_EQ(t.prompts, 1);
    EXPECT_EQ(t.costUSD, 1.25);
    EXPECT_EQ(t.linesAdded, 5);
    EXPECT_EQ(t.linesRemoved, 0);

    // The latest cost record replaces the one before as a whole, so one without a cost clears the
    // 1.25.
    const Transcript cleared = foldLines({R"({"type":"cost-state","totalCostUSD":1.25})", R"({"type":"cost-state"})"});
    EXPECT_FALSE(cleared.costUSD);
}

TEST(TranscriptFold, WhichUserRecordsArePrompts) {
    // One of these records counts when it holds text of the user's own. Spaces around it are
    // ignored, so blank text does not count and an indented command tag is still recognised. Meta,
    // compact-summary and side-chain records are left out, as are tool results and a text block
    // with no text.
    const std::pair<std::string, int> cases[] = {
        {R"({"type":"user","message":{"content":"  fix it \n"}})", 1},
        {R"({"type":"user","message":{"content":[{"type":"image"},{"type":"text","text":"look"}]}})", 1},
        {R"({"type":"user","message":{"content":"  <command-name>/clear"}})", 0},
        {R"({"type":"user","message":{"content":" \n "}})", 0},
        {R"({"type":"user","isMeta":true,"message":{"content":"hi"}})", 0},
        {R"({"type":"user","isCompactSummary":true,"message":{"content":"hi"}})", 0},
        {R"({"type":"user","isSidechain":true,"message":{"content":"hi"}})", 0},
        {R"({"type":"user","message":{"content":[{"type":"tool_result","content":"hi"}]}})", 0},
        {R"({"type":"user","message":{"content":[{"type":"text"}]}})", 0},
    };
    for (const auto& [line, prompts] : cases) EXPECT_EQ(foldLines({line}).prompts, prompts) << line;
}

TEST(TranscriptFold, ToolsAndFiles) {
    const Transcript t = foldLines({
        toolUse("Edit", R"({"file_path":"/w/a.txt"})", "2026-01-01T00:00:01Z"),
        toolUse("Edit", R"({"file_path":"/w/a.txt"})", "2026-01-01T00:00:02Z"),
        toolUse("Write", R"({"file_path":"/w/a.txt"})", "2026-01-01T00:00:03Z"),
        toolUse("Edit", R"({"file_path":"/w/a.txt"})"),
        toolUse("NotebookEdit", R"({"notebook_path":"/w/n.ipynb"})", "2026-01-01T00:00:09Z"),
        toolUse("MultiEdit", R"({"file_path":"/w/old.txt"})"),
        toolUse("Edit", R"({})"),
        toolUse("Read", R"({"file_path":"/w/a.txt"})"),
        toolUse("Bash", R"({"command":"ls"})"),
        R"({"type":"assistant","message":{"content":[{"type":"tool_use"}]}})",
    });
    // Every tool use counts, including the Edit without a path and the call without a name.
    EXPECT_EQ(t.toolCalls, 10);
    // The most used come first and equal counts go by name; the nameless call is listed as "?",
    // which sorts before the letters.
    const std::vector<Transcript::Tool> tools = {
        {"Edit", 4}, {"?", 1}, {"Bash", 1}, {"MultiEdit", 1}, {"NotebookEdit", 1}, {"Read", 1}, {"Write", 1}};
    EXPECT_EQ(t.tools, tools);
    // The path a.txt has three edits and one Write, which makes 4 and sets its flag; the Read does
    // not count. The edit without a stamp adds to the count but leaves the time at second 3. The
    // latest change comes first, so old.txt, with no time at all, comes last.
    const std::vector<Transcript::File> files = {
        {"/w/n.ipynb", 1, false, at("2026-01-01T00:00:09Z")},
        {"/w/a.txt", 4, true, at("2026-01-01T00:00:03Z")},
        {"/w/old.txt", 1, false, distantPast},
    };
    EXPECT_EQ(t.files, files);
}

TEST(TranscriptFold, PicturePathsFromToolCallsLatestFirst) {
    const Transcript t = foldLines({
        toolUse("Edit", R"({"file_path":"/w/Shot.PNG"})"),
        toolUse("Read", R"({"file_path":"/w/b.jpeg"})"),
        toolUse("Read", R"({"file_path":"/w/notes.md"})"),
        toolUse("Read", R"({"file_path":"/w/Shot.PNG"})"),
    });
    // The extension is matched whatever its case. Shot.PNG is listed once, and being read again
    // moves it ahead of b.jpeg.
    EXPECT_EQ(t.images, (std::vector<std::string>{"/w/Shot.PNG", "/w/b.jpeg"}));
    // Only the Edit makes a touched file; the three reads do not.
    ASSERT_EQ(t.files.size(), 1u);
    EXPECT_EQ(t.files[0].path, "/w/Shot.PNG");
}

TEST(TranscriptFold, LinksCleanedKindedAndOrdered) {
    // Closing punctuation such as a full stop, bracket, comma, semicolon or colon is cut from an
    // address. The result with the unknown call id "none" is still searched for links.
    const Transcript t = foldLines({
        assistantText("See https://github.com/o/r/pull/7. And (https://docs.rs/x) and http://localhost:3000/a;"),
        toolResult("none", "issue https://github.com/o/r/issues/3, schema https://json-schema.org/x"),
        toolUse("Bash", R"({"command":"curl https://claude.ai/public/artifacts/abc https://example.com/y"})"),
        assistantText("http://127.0.0.1:8080 https://schemas.acme.org/a https://github.com/anthropics/x"),
        R"({"type":"pr-link","prUrl":"https://github.com/o/r/pull/7","prRepository":"o/r","prNumber":7})",
        R"({"type":"pr-link","prUrl":"https://git.acme/9:","prNumber":"9"})",
    });
    // The newest come first by when an address was first seen: pull request 7 gains its label from
    // the later record but keeps its place at the end. The label is repository and number, or "#9"
    // alone without a repository. Four addresses do not come through: the two schema ones, the
    // example one and the last github one.
    const std::vector<Transcript::Link> links = {
        {"https://git.acme/9", "#9", Kind::pr},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", Kind::local},
        {"https://claude.ai/public/artifacts/abc", "https://claude.ai/public/artifacts/abc", Kind::artifact},
        {"https://github.com/o/r/issues/3", "https://github.com/o/r/issues/3", Kind::issue},
        {"http://localhost:3000/a", "http://localhost:3000/a", Kind::local},
        {"https://docs.rs/x", "https://docs.rs/x", Kind::web},
        {"https://github.com/o/r/pull/7", "o/r#7", Kind::pr},
    };
    EXPECT_EQ(t.links, links);
}

TEST(TranscriptFold, TasksFromCreationsUpdatesAndToDoLists) {
    // Task 12 gets its number from the result of call-1, while call-2 names no number and yields
    // no task. Task 3 was not created here, so its update makes it with the title "Task 3", which
    // a later subject does not change. Deleting 12 hides it, whether the id is a number or a
    // string, and the update of 4 has no status and adds nothing.
    std::vector<std::string> lines = {
        toolUse("TaskCreate", R"({"subject":"Write tests"})", "", "call-1"),
        toolResult("call-1", "Task #12 created"),
        toolUse("TaskCreate", R"({"subject":"Lost"})", "", "call-2"),
        toolResult("call-2", "no number here"),
        toolUse("TaskUpdate", R"({"taskId":"3","status":"in_progress"})"),
        toolUse("TaskUpdate", R"({"taskId":12,"status":"deleted","subject":"Renamed"})"),
        toolUse("TaskUpdate", R"({"taskId":"3","status":"someday","subject":"Ignored"})"),
        toolUse("TaskUpdate", R"({"taskId":"4"})"),
    };
    std::vector<Transcript::Task> tasks = {{"3", "Task 3", "someday"}};
    EXPECT_EQ(foldLines(lines).tasks, tasks);

    lines.push_back(toolUse("TaskUpdate", R"({"taskId":"12","status":"completed"})"));
    // A later status brings task 12 back under its first subject, not "Renamed", and ahead of task
    // 3.
    tasks.insert(tasks.begin(), {"12", "Write tests", "completed"});
    EXPECT_EQ(foldLines(lines).tasks, tasks);

    // A to-do list replaces all the tasks before it. Its entries are numbered from 0 by position;
    // missing content becomes empty text and a missing status "pending".
    lines.push_back(toolUse("TodoWrite", R"({"todos":[{"content":"a","status":"completed"},{"status":"x"},{}]})"));
    tasks = {{"todo-0", "a", "completed"}, {"todo-1", "", "x"}, {"todo-2", "", "pending"}};
    EXPECT_EQ(foldLines(lines).tasks, tasks);
}

TEST(TranscriptFold, SideChainsGiveOnlyTimesAndPlaces) {
    const Transcript t = foldLines({
        R"({"type":"user","isSidechain":true,"timestamp":"2026-01-01T00:00:00Z","cwd":"/side","message":{"content":"go"}})",
        R"({"type":"assistant","isSidechain":true,"message":{"id":"m","usage":{"output_tokens":5},"content":[{"type":"tool_use","name":"Bash","input":{"command":"https://a.dev"}}]}})",
        R"({"type":"pr-link","isSidechain":true,"prUrl":"https://github.com/o/r/pull/1"})",
    });
    // The prompt, the tool call with its address and the pull request leave no trace. The one
    // stamp is both the start and the latest time.
    Transcript expected;
    expected.cwd = "/side";
    expected.started = expected.updated = at("2026-01-01T00:00:00Z");
    EXPECT_EQ(t, expected);
}

// Each copy differs from the original in one respect. The files hold the same two entries and are
// only swapped, so an equality that ignored order would fail here.
TEST(TranscriptFold, EqualityHeedsLabelsKindsAndOrder) {
    Transcript a;
    a.links = {{"https://x.dev", "https://x.dev", Kind::web}};
    a.files = {{"/a", 1, false, distantPast}, {"/b", 1, false, distantPast}};
    Transcript relabelled = a, rekinded = a, reordered = a;
    relabelled.links[0].label = "x";
    rekinded.links[0].kind = Kind::local;
    std::swap(reordered.files[0], reordered.files[1]);
    EXPECT_NE(a, relabelled);
    EXPECT_NE(a, rekinded);
    EXPECT_NE(a, reordered);
}

// The uuid argument is a whole JSON member with its trailing comma, or empty for a record without
// one. The picture follows a text block in the same message.
std::string pictureLine(std::string_view uuidMember, std::string_view mediaType, std::string_view data,
                        bool meta = false) {
    return R"({"type":"user",)" + std::string(uuidMember) + (meta ? R"("isMeta":true,)" : "") +
           R"("message":{"content":[{"type":"text","text":"see"},{"type":"image","source":{"type":"base64",)" +
           R"("media_type":")" + std::string(mediaType) + R"(","data":")" + std::string(data) + R"("}}]}})";
}

TEST(TranscriptFold, PicturesAreTheirOwnersAlone) {
    testing::ScratchFolder scratch;
    const std::filesystem::path pasted = scratch / "cache" / "pasted";
    // The folder exists beforehand with wider rights, so the test shows that the fold narrows an
    // existing folder and not just one it makes itself.
    std::filesystem::create_directories(pasted);
    std::filesystem::permissions(pasted, std::filesystem::perms(0755));  // as an earlier version left it
    // These bytes only begin like a PNG; the fold saves the data without checking that it is a
    // picture.
    const std::string png = base::base64Encode(std::string_view("\x89PNG-bytes"));
    const Transcript folded = foldLines({pictureLine("", "image/png", png)}, pasted);
    ASSERT_EQ(folded.images.size(), 1u);
    // The mask keeps the permission bits and drops those for the file type.
    EXPECT_EQ(testing::modeOf(pasted) & 0777, 0700u);
    EXPECT_EQ(testing::modeOf(folded.images[0]) & 0777, 0600u);
}

TEST(TranscriptFold, PicturesAreSavedOnceUnderSafeNames) {
    testing::ScratchFolder scratch;
    // Not created here: the fold makes the folder itself when it saves the first picture.
    const std::filesystem::path pasted = scratch / "cache" / "pasted";
    const std::string png = base::base64Encode(std::string_view("\x89PNG-bytes"));
    const std::string id = R"("uuid":"0B6E9C63-7A1D-4E43-9B7C-6C1F2D3E4F50",)";

    const Transcript first = foldLines({pictureLine(id, "image/jpeg", png)}, pasted);
    // The record's uuid and a suffix name the file. The extension follows the media type given, so
    // these PNG-like bytes are saved as ".jpg".
    const std::filesystem::path named = pasted / "0B6E9C63-7A1D-4E43-9B7C-6C1F2D3E4F50-1.jpg";
    EXPECT_EQ(first.images, std::vector<std::string>{named.string()});
    std::filesystem::resize_file(named, 3);  // an existing file is reused, never decoded again
    // "!!" is not valid base64, so getting the same path back shows that the file's existence was
    // enough; the size of 3 then shows that it was not written again.
    EXPECT_EQ(foldLines({pictureLine(id, "image/jpeg", "!!")}, pasted).images, first.images);
    EXPECT_EQ(std::filesystem::file_size(named), 3u);

    struct Case {
        std::string uuid;
        std::string mediaType;
        std::string data;
        bool meta;
        std::size_t images;
        std::string extension;
    };
    // A uuid that is a path must not steer where the file goes. An unknown type such as bmp is
    // saved as ".png", and neither data broken by a line break nor a meta record gives a picture.
    const Case cases[] = {
        {R"("uuid":"../../escape",)", "image/png", png, false, 1, ".png"},
        {"", "image/webp", png, false, 1, ".webp"},
        {"", "image/gif", png, false, 1, ".gif"},
        {"", "image/bmp", png, false, 1, ".png"},
        {"", "image/png", "bm90\nYmFzZTY0", false, 0, ""},
        {"", "image/png", png, true, 0, ""},
    };
    for (const Case& c : cases) {
        const Transcript t = foldLines({pictureLine(c.uuid, c.mediaType, c.data, c.meta)}, pasted);
        ASSERT_EQ(t.images.size(), c.images) << c.uuid << c.mediaType;
        // The checks below need a first picture, which these cases do not have.
        if (c.images == 0) continue;
        const std::filesystem::path path = t.images[0];
        EXPECT_EQ(path.parent_path(), pasted);
        EXPECT_EQ(path.extension(), c.extension);
        // A UUID's text is 36 characters long, so this cuts off any suffix. It holds for the
        // unusable and the missing ids too, which shows they were given a name in the same form.
        EXPECT_TRUE(base::Uuid::fromString(path.stem().string().substr(0, 36))) << path;
    }
    // Without a usable id the picture's data names it: a later fold finds it saved and decodes
    // nothing; other data gets another name.
    const std::vector<std::string> unnamed = foldLines({pictureLine("", "image/png", png)}, pasted).images;
    ASSERT_EQ(unnamed.size(), 1u);
    std::filesystem::resize_file(unnamed[0], 3);
    EXPECT_EQ(foldLines({pictureLine("", "image/png", png)}, pasted).images, unnamed);
    EXPECT_EQ(std::filesystem::file_size(unnamed[0]), 3u);
    const std::string other = base::base64Encode(std::string_view("\x89PNG-other"));
    EXPECT_NE(foldLines({pictureLine("", "image/png", other)}, pasted).images, unnamed);
    // After all these folds, no file with a temporary name may be left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(pasted)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace vexo::dossier
