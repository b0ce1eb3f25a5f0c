// The drafts store: what it keeps, when it writes, and how it reads a file tolerantly.

#include "Kit/Drafts.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the drafts store against a file in a scratch folder, on a fake host's loop whose time moves
// only when a test advances it. A test may first seed state/drafts.json; open() then connects the
// store to that path, changes go in through `set` and `clear`, and advancing the loop past the
// save delay, or calling `save`, puts them on disk. The results are read back from three places:
// the store itself, the JSON parsed by written(), and the events gathered in `logged`. Seeding has
// to come before open(), since that call is what reads the file.
class DraftsTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    testing::ScratchFolder scratch;
    // Built from `scratch`, so it must stay declared below it: members are initialised in the
    // order of their declaration.
    fs::path file = scratch / "state/drafts.json";
    std::shared_ptr<Drafts> drafts = std::make_shared<Drafts>();
    std::vector<std::string> logged;

    void open() {
        drafts->open(URL::fileURL(file.string()), [this](const std::string& event, const std::string& message) {
            logged.push_back(event + ": " + message);
        });
    }
    base::Json written() { return readJSONBytes(base::readFile(file)); }
    std::vector<fs::path> asideFiles() {
        std::vector<fs::path> found;
        // The iterator throws when the parent folder does not exist, so call this only after the
        // file was seeded or saved.
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with("drafts.json.unreadable-")) found.push_back(entry.path());
        return found;
    }
};

TEST_F(DraftsTest, KeepsOnlyDraftsWithContent) {
    // U+3000 is the ideographic space: blank text is judged by Unicode white space, not just the
    // ASCII kind.
    Draft blank{" \n\t\u3000", {}, std::nullopt, std::nullopt};
    EXPECT_TRUE(blank.isEmpty());
    drafts->set(blank, "thread:t1");
    // A key without a draft reads as a default Draft. The blank one has non-empty text and would
    // compare unequal, so this shows it was dropped and not stored.
    EXPECT_EQ((*drafts)["thread:t1"], Draft());

    Draft withMode = blank;
    withMode.mode = "reply";
    EXPECT_TRUE(withMode.isEmpty());  // the mode does not count there
    // A mode alone is enough to be kept, although isEmpty() is true; the blank text comes back
    // unchanged with it.
    drafts->set(withMode, "reply:card:1");
    EXPECT_EQ((*drafts)["reply:card:1"], withMode);

    Draft attached{"", {"/tmp/a.png"}, Draft::Selection{0, 0}, std::nullopt};
    EXPECT_FALSE(attached.isEmpty());
    drafts->set(attached, Drafts::lead("/w"));
    EXPECT_EQ((*drafts)["lead:/w"], attached);
    drafts->clear("lead:/w");
    EXPECT_EQ((*drafts)["lead:/w"], Draft());
    EXPECT_EQ(Drafts::thread("t1"), "thread:t1");
    EXPECT_EQ(Drafts::reply(Drafts::thread("t1")), "reply:thread:t1");
    EXPECT_EQ(Drafts::newThread, "new");
}

// Each change restarts the delay. The changes fall at 0, 200 and 400 ms and the loop then stands
// at 600 ms; 299 ms more gives 899, still too early, and the last one reaches 900, which is 400 +
// 500.
TEST_F(DraftsTest, ABurstOfChangesIsWrittenOnceHalfASecondAfterTheLast) {
    open();
    EXPECT_FALSE(drafts->hasPendingSave());
    for (const char* text : {"h", "he", "hel"}) {
        drafts->set(Draft{text, {}, std::nullopt, std::nullopt}, "new");
        fixture.loop.advance(200ms);
    }
    EXPECT_FALSE(fs::exists(file));  // 0.2 s after the last change
    fixture.loop.advance(299ms);
    EXPECT_FALSE(fs::exists(file));
    fixture.loop.advance(1ms);
    ASSERT_TRUE(fs::exists(file));
    // Comparing the whole object also shows that the missing selection and mode are left out, not
    // written as null.
    EXPECT_EQ(written(), base::Json::object({{"new", base::Json::object({{"text", "hel"}, {"attachments", base::Json::array()}})}}));

    // Setting an equal draft or clearing a missing key schedules nothing.
    drafts->set(Draft{"hel", {}, std::nullopt, std::nullopt}, "new");
    drafts->clear("thread:none");
    EXPECT_FALSE(drafts->hasPendingSave());
}

// Before open() there is no file to write to, so nothing is scheduled, and opening does not make
// up for it. The next change writes the whole store, hence two entries.
TEST_F(DraftsTest, ChangesBeforeOpeningStayInMemoryUntilTheNextChange) {
    drafts->set(Draft{"early", {}, std::nullopt, std::nullopt}, "new");
    EXPECT_FALSE(drafts->hasPendingSave());
    open();
    EXPECT_FALSE(drafts->hasPendingSave());
    drafts->set(Draft{"later", {}, std::nullopt, std::nullopt}, "thread:t1");
    fixture.loop.advance(500ms);
    EXPECT_EQ(written().asObject()->size(), 2u);
}

TEST_F(DraftsTest, OpeningMergesTheFileIntoMemory) {
    std::string attachment = scratch.file("kept.png").string();
    // One case per entry: an attachment no longer on disk is dropped from a draft that keeps its
    // text; a draft left with neither text nor attachments vanishes; an existing attachment, a
    // selection and an unknown key load without complaint; and "new" collides with a draft in
    // memory.
    scratch.file("state/drafts.json", R"({
        "thread:t1": {"text": "hi", "attachments": ["/gone/a.png"]},
        "thread:t2": {"text": " ", "attachments": ["/gone/b.png"]},
        "thread:t3": {"text": "", "attachments": [")" + attachment + R"("], "selection": {"location": 1, "length": 2}, "extra": 1},
        "new": {"text": "from file", "attachments": []}})");
    // Set before open() so that both sides hold the key: the draft in memory wins over the one in
    // the file.
    drafts->set(Draft{"in memory", {}, std::nullopt, std::nullopt}, "new");
    open();
    EXPECT_EQ((*drafts)["thread:t1"], (Draft{"hi", {}, std::nullopt, std::nullopt}));
    EXPECT_EQ((*drafts)["thread:t2"], Draft());
    EXPECT_EQ((*drafts)["thread:t3"], (Draft{"", {attachment}, Draft::Selection{1, 2}, std::nullopt}));
    EXPECT_EQ((*drafts)["new"].text, "in memory");
    // Dropping entries and attachments while loading does not count as a change to write back.
    EXPECT_FALSE(drafts->hasPendingSave());
    EXPECT_TRUE(logged.empty());
}

TEST_F(DraftsTest, AnUndecodableEntryIsSkippedLoggedAndItsFileKeptAside) {
    std::string original = R"({"thread:t1": {"text": "keep me", "attachments": []},
        "thread:t2": {"text": "cut", "attachments": [], "selection": {"location": 3}}})";
    scratch.file("state/drafts.json", original);
    open();
    EXPECT_EQ((*drafts)["thread:t1"].text, "keep me");
    EXPECT_EQ((*drafts)["thread:t2"], Draft());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("drafts.entry.skipped: thread:t2")) << logged[0];
    EXPECT_TRUE(asideFiles().empty());  // nothing is moved until a save would overwrite it

    drafts->set(Draft{"new text", {}, std::nullopt, std::nullopt}, "new");
    fixture.loop.advance(500ms);
    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(base::readTextFile(aside[0]), original);
    // The two are "thread:t1" and "new". The skipped entry is not carried over, so its text
    // survives only in the file kept aside.
    EXPECT_EQ(written().asObject()->size(), 2u);

    // Later saves overwrite the file as usual.
    drafts->set(Draft{"newer", {}, std::nullopt, std::nullopt}, "new");
    fixture.loop.advance(500ms);
    EXPECT_EQ(asideFiles().size(), 1u);
}

TEST_F(DraftsTest, AFileThatIsNotJSONLoadsNothingAndIsKeptAside) {
    scratch.file("state/drafts.json", "{not json");
    open();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("drafts.unreadable")) << logged[0];
    drafts->set(Draft{"fresh", {}, std::nullopt, std::nullopt}, "new");
    // Writes at once, without the loop being advanced.
    drafts->save();
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(base::readTextFile(asideFiles()[0]), "{not json");
    EXPECT_EQ(written(), base::Json::object({{"new", base::Json::object({{"text", "fresh"}, {"attachments", base::Json::array()}})}}));
}

TEST(DraftJSON, LeavesOutWhatIsAbsent) {
    Draft draft{"t", {"/a"}, std::nullopt, std::nullopt};
    Data bytes = encodeJSON(draft);
    // Compares exact bytes: the order of the keys and the escaped slash are part of what is
    // checked.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"({"text":"t","attachments":["\/a"]})");
    draft.selection = Draft::Selection{4, 0};
    draft.mode = "option:2";
    EXPECT_EQ(decodeJSON<Draft>(encodeJSON(draft)), draft);
    // A selection needs both numbers. This is the same defect that makes the store skip a single
    // entry, but decoding one draft directly throws.
    std::string_view noLength = R"({"text":"t","attachments":[],"selection":{"location":1}})";
    EXPECT_THROW(decodeJSON<Draft>(std::span(reinterpret_cast<const std::uint8_t*>(noLength.data()), noLength.size())),
                 DecodingError);
}

}  // namespace
}  // namespace vexo
