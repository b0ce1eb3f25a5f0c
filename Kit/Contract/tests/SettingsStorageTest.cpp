// Setting values, a plug-in's settings and storage, and the host defaults for older hosts.

#include "Kit/PluginScope.h"
#include "Kit/PluginStorage.h"

#include "Testing/FakeHost.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace vexo {
namespace {

using testing::bytes;
using testing::text;

// Each row converts its two sides to SettingValue by itself, so the literals also check which kind
// they become. Values of different kinds are never equal here: 1.0 is not true, and "1" is not
// 1.0. If the literal "true" were taken as a flag, as a C++ pointer easily can be, the fifth row
// would compare equal and fail.
TEST(SettingValue, EqualityAndHashing) {
    struct Case {
        SettingValue a;
        SettingValue b;
        bool equal;
    };
    for (const Case& c : {
             Case{true, true, true},
             Case{true, false, false},
             Case{0.0, -0.0, true},
             Case{1.0, true, false},
             Case{"true", true, false},
             Case{"1", 1.0, false},
             Case{"a", "a", true},
         }) {
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            // Hash containers need equal values to share a hash. 0.0 and -0.0 compare equal but
            // differ in their bits, so a hash over the raw bits would break this.
            EXPECT_EQ(std::hash<SettingValue>()(c.a), std::hash<SettingValue>()(c.b));
        }
    }
    std::unordered_set<SettingValue> set{SettingValue(0.0), SettingValue(-0.0), SettingValue(false)};
    // The two zeros collapse into one entry and false stays apart from them, which makes two.
    EXPECT_EQ(set.size(), 2u);
}

// Rows with a value must decode to it and encode back to the same text; rows without one must be
// refused. The flag and the number 1 are kept apart, so "1" becomes 1.0 and not true.
TEST(SettingValue, DecodesFlagThenNumberThenText) {
    struct Case {
        std::string_view json;
        std::optional<SettingValue> value;
    };
    for (const Case& c : {
             Case{"true", SettingValue(true)},
             Case{"3", SettingValue(3.0)},
             Case{"1", SettingValue(1.0)},
             Case{"2.5", SettingValue(2.5)},
             Case{"\"word\"", SettingValue("word")},
             Case{"null", std::nullopt},
             Case{"[true]", std::nullopt},
             Case{"{}", std::nullopt},
         }) {
        SCOPED_TRACE(c.json);
        // Declared outside the try block so that a throw leaves it empty, which is just what the
        // refused rows expect.
        std::optional<SettingValue> decoded;
        try {
            decoded = decodeJSON<SettingValue>(bytes(c.json));
        } catch (const DecodingError& error) {
            // Only a type mismatch is accepted as the reason for refusal. A good row that throws
            // still fails below, because the empty result differs from its value.
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
        }
        EXPECT_EQ(decoded, c.value);
        if (c.value) {
            // Whole numbers are written without a fraction, so 3.0 goes out as 3 and matches the
            // input text.
            EXPECT_EQ(text(encodeJSON(*c.value)), c.json);
        }
    }
}

// A record with one field for each encoding that matters here: an optional that can be left out,
// bytes that become base64 text, and a double that can hold a NaN, which JSON cannot express.
struct Note {
    std::string title;
    Date created;
    std::optional<std::string> folder;
    Data picture;
    double weight = 0;
};

// The keys come out in the order of these calls, and the round-trip test compares the whole text,
// so moving a call changes the expected string. An empty folder leaves its key out instead of
// writing null.
base::Json toJSON(const Note& note) {
    return JSONObjectWriter()
        .field("title", note.title)
        .field("created", note.created)
        .optionalField("folder", note.folder)
        .field("picture", note.picture)
        .field("weight", note.weight)
        .finish();
}

// Only folder may be missing. A field of the wrong type, such as a title of 3, makes the whole
// record unreadable rather than leaving a default in its place.
void fromJSON(const base::Json& json, Note& out) {
    out.title = decodeField<std::string>(json, "title");
    out.created = decodeField<Date>(json, "created");
    out.folder = decodeOptionalField<std::string>(json, "folder");
    out.picture = decodeField<Data>(json, "picture");
    out.weight = decodeField<double>(json, "weight");
}

// Members are built from top to bottom and destroyed in reverse, so the fixture exists before the
// host and the scope and outlasts both. The scope is named "notes", which is why the tests look in
// the host's maps under pairs that begin with "notes".
class PluginStorageTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("notes");
    // Zero seconds from the reference date keeps the expected JSON short: created is written as 0.
    Date referenceDate = *base::dateFromReferenceSeconds(0);
};

TEST_F(PluginStorageTest, RoundTripsARecordInTheDefaultForm) {
    Note note{"Plan/1", referenceDate, std::nullopt, Data{0xff, 0x00}, 2.5};
    scope->storage()->set(note, "note");
    // The exact text pins the stored form. The slash in the title is escaped, the bytes ff 00
    // become "/wA=" with its slash escaped too, and the empty folder has no key.
    EXPECT_EQ(text(host->storage.at({"notes", "note"})),
              R"({"title":"Plan\/1","created":0,"picture":"\/wA=","weight":2.5})");
    std::optional<Note> read = scope->storage()->value<Note>("note");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, "Plan/1");
    EXPECT_EQ(read->created, referenceDate);
    EXPECT_EQ(read->folder, std::nullopt);
    EXPECT_EQ(read->picture, (Data{0xff, 0x00}));

    // Child scopes share the storage.
    EXPECT_TRUE(scope->child("run")->storage()->value<Note>("note"));
}

TEST_F(PluginStorageTest, UndecodableBytesReadAsNothingAndStayStored) {
    // Writing straight into the host's map bypasses its store call, so the list of stores stays
    // empty unless reading writes something.
    host->storage[{"notes", "note"}] = bytes(R"({"title":3})");
    EXPECT_EQ(scope->storage()->value<Note>("note"), std::nullopt);
    host->storage[{"notes", "count"}] = bytes("not json");
    EXPECT_EQ(scope->storage()->value<std::int64_t>("count"), std::nullopt);
    // A key that was never stored reads the same as one that cannot be decoded: both give nothing,
    // and neither throws.
    EXPECT_EQ(scope->storage()->value<std::int64_t>("missing"), std::nullopt);
    EXPECT_EQ(text(host->storage.at({"notes", "note"})), R"({"title":3})");
    // Reading a single value must not repair, move or remove the bytes it fails to decode.
    EXPECT_TRUE(host->stores.empty());
}

TEST_F(PluginStorageTest, SettingNothingAndRemovingBothRemoveTheKey) {
    PluginStorage& storage = *scope->storage();
    storage.set(std::int64_t{7}, "count");
    EXPECT_EQ(storage.value<std::int64_t>("count"), 7);
    // An empty typed optional and a bare nullopt are different argument types, so both ways of
    // storing nothing are exercised.
    storage.set(std::optional<std::int64_t>(), "count");
    storage.set(std::nullopt, "other");
    storage.remove("count");
    // All four calls reach the host, even the ones for keys that hold nothing by then. Entry 0
    // carries the 7, and entries 1 to 3 carry no data, which is how the host is told to remove a
    // key.
    ASSERT_EQ(host->stores.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(host->stores[i].data, std::nullopt);
    EXPECT_EQ(storage.value<std::int64_t>("count"), std::nullopt);
}

// Infinity and NaN have no JSON form. Encoding fails before the host is asked to store anything,
// so of three calls only the first is recorded and the old ratio survives.
TEST_F(PluginStorageTest, AValueThatCannotBeWrittenKeepsTheStoredOneAndIsLogged) {
    PluginStorage& storage = *scope->storage();
    storage.set(1.5, "ratio");
    storage.set(std::numeric_limits<double>::infinity(), "ratio");
    // The NaN sits in the last field, weight. One field that cannot be written rejects the whole
    // record, so no partial note is stored.
    Note broken{"x", referenceDate, std::nullopt, {}, std::nan("")};
    storage.set(broken, "note");

    EXPECT_EQ(storage.value<double>("ratio"), 1.5);
    EXPECT_EQ(host->stores.size(), 1u);
    // One line for each failed call, logged under the plug-in's own name.
    ASSERT_EQ(host->logLines.size(), 2u);
    EXPECT_EQ(host->logLines[0].plugin, "notes");
    EXPECT_EQ(host->logLines[0].event, "storage.encode.failed");
    EXPECT_FALSE(host->storage.contains({"notes", "note"}));
}

// A value handed over in pieces is kept as its pieces, reads back joined in order, gives way to a
// later value stored whole, and hears a failure as a value stored whole does.
TEST_F(PluginStorageTest, AValueStoredInPartsReadsBackJoined) {
    // Parts are shared pointers to constant strings, so one string can appear in several places
    // without being copied.
    auto part = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };
    PluginStorage& storage = *scope->storage();
    const auto two = part("2");
    // An empty result means the store succeeded; a failure comes back as its text, as the end of
    // this test shows.
    EXPECT_EQ(storage.setParts({part("["), two, part(","), two, part(",3]")}, "list"), std::nullopt);
    ASSERT_EQ(host->stores.size(), 1u);
    EXPECT_EQ(host->stores[0].parts.size(), 5u);
    // This compares pointers, not text: the host must receive the very string it was given. The
    // repeated part also still counts twice in the five.
    EXPECT_EQ(host->stores[0].parts[1], two);
    // Joined in order, the pieces "[", "2", ",", "2" and ",3]" read as [2,2,3].
    EXPECT_EQ(storage.value<std::vector<std::int64_t>>("list"), (std::vector<std::int64_t>{2, 2, 3}));

    // Whole values and parts share one key, so each form must replace the other completely. Parts
    // left over from before would make the 7 unreadable or bring the list back.
    storage.set(std::int64_t{7}, "list");
    EXPECT_EQ(storage.value<std::int64_t>("list"), 7);
    storage.setParts({part("8")}, "list");
    storage.remove("list");
    EXPECT_FALSE(host->storage.contains({"notes", "list"}));

    // The host now refuses to store, and its message must come back to the caller unchanged.
    host->storeFailure = "No space left on device";
    EXPECT_EQ(storage.setParts({part("9")}, "list"), "No space left on device");
}

TEST_F(PluginStorageTest, AStoredMapReadsEntryByEntryAndKeepsWhatItCannotReadAside) {
    PluginStorage& storage = *scope->storage();
    // The text has two kinds of trouble: "b" is not a number, and "a" appears twice. The later "a"
    // wins, so the readable entries are a=4 and c=3, while "b" is reported as unreadable.
    const std::string damaged = R"({"a":1,"b":"two","c":3,"a":4})";
    host->storage[{"notes", "counts"}] = bytes(damaged);
    StoredMap<std::int64_t> read = storage.map<std::int64_t>("counts");
    EXPECT_EQ(read.entries, (std::map<std::string, std::int64_t>{{"a", 4}, {"c", 3}}));
    ASSERT_EQ(read.unreadable.size(), 1u);
    EXPECT_EQ(read.unreadable[0].key, "b");
    EXPECT_EQ(read.keptAside, "counts.unreadable");
    // Writing the readable entries back drops "b" from the main key. The copy set aside during the
    // read holds the full original text, down to the first "a", so it has to exist before this
    // store.
    storage.set(read.entries, "counts");
    EXPECT_EQ(text(host->storage.at({"notes", "counts.unreadable"})), damaged) << "the next store loses nothing";

    // Entries written back by their caller stay where they are; a value that is no object goes aside.
    host->storage[{"notes", "tags"}] = bytes(R"({"x":"one"})");
    // With writtenBack the caller takes on storing the unreadable entries again, so no copy is
    // made.
    EXPECT_EQ(storage.map<std::int64_t>("tags", PluginStorage::Unreadable::writtenBack).keptAside, std::nullopt);
    EXPECT_FALSE(host->storage.contains({"notes", "tags.unreadable"}));
    // One value is valid JSON but no object, the other is not JSON at all. Neither yields entries
    // that a caller could write back, so both are set aside in spite of writtenBack.
    for (const char* whole : {"[1,2]", "{not json"}) {
        host->storage[{"notes", "tags"}] = bytes(whole);
        StoredMap<std::int64_t> unread = storage.map<std::int64_t>("tags", PluginStorage::Unreadable::writtenBack);
        EXPECT_TRUE(unread.unreadableWhole && unread.entries.empty()) << whole;
        ASSERT_TRUE(unread.keptAside) << whole;
        // The key is taken from the result and not spelled out, because the second value arrives
        // when the copy of the first is already stored.
        EXPECT_EQ(text(host->storage.at({"notes", *unread.keptAside})), whole);
    }
    // A missing key counts as empty, not as damaged, so nothing is set aside for it.
    EXPECT_EQ(storage.map<std::int64_t>("missing").keptAside, std::nullopt);
    EXPECT_FALSE(storage.map<std::int64_t>("missing").damaged());
}

TEST_F(PluginStorageTest, EachDamagedListIsKeptOnceUnderAKeyOfItsOwn) {
    PluginStorage& storage = *scope->storage();
    // The "x" and the null are both unreadable as integers, so each text counts as damaged, and
    // the two differ in content.
    const std::string first = R"([1,"x",2])", second = R"([3,null])";
    std::vector<std::string> kept;
    // The key depends on the content. The first text takes "list.unreadable" and finds it again on
    // the next read; the second text differs, so it moves on to ".2"; the last round returns to
    // the first copy. Reading the same damage again therefore neither piles up copies nor
    // overwrites another one.
    for (const std::string& stored : {first, first, second, second, first}) {
        host->storage[{"notes", "list"}] = bytes(stored);
        StoredList<std::int64_t> read = storage.list<std::int64_t>("list");
        ASSERT_TRUE(read.keptAside);
        kept.push_back(*read.keptAside);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"list.unreadable", "list.unreadable", "list.unreadable.2",
                                              "list.unreadable.2", "list.unreadable"}));
    EXPECT_FALSE(host->storage.contains({"notes", "list.unreadable.3"}));
    host->storage[{"notes", "list"}] = bytes("[5,6]");
    // A readable list reports no copy, even though two older ones are still stored.
    StoredList<std::int64_t> clean = storage.list<std::int64_t>("list");
    EXPECT_EQ(clean.entries, (std::vector<std::int64_t>{5, 6}));
    EXPECT_FALSE(clean.damaged());
    EXPECT_EQ(clean.keptAside, std::nullopt);
}

// Typed reads never convert: the number 1.0 is no flag, and the text "true" is no flag either. A
// value of another kind reads as nothing, just like an unset one.
TEST_F(PluginStorageTest, SettingsReadTypedValuesAndObserveOneKey) {
    host->settings[{"notes", "sound"}] = true;
    host->settings[{"notes", "volume"}] = 1.0;
    host->settings[{"notes", "name"}] = "true";
    auto settings = scope->settings();
    EXPECT_EQ(settings->boolean("sound"), true);
    EXPECT_EQ(settings->boolean("volume"), std::nullopt);
    EXPECT_EQ(settings->number("volume"), 1.0);
    EXPECT_EQ(settings->boolean("name"), std::nullopt);
    EXPECT_EQ(settings->string("name"), "true");
    EXPECT_EQ(settings->string("unset"), std::nullopt);
    // The subscript returns the value in whatever kind it has, without asking for a type.
    EXPECT_EQ((*settings)["volume"], SettingValue(1.0));

    int soundChanges = 0;
    settings->onChange("sound", [&] { ++soundChanges; });
    // A change to another key of the same plug-in must not reach the observer of "sound".
    host->changeSetting("notes", "volume", 0.5);
    EXPECT_EQ(soundChanges, 0);
    host->changeSetting("notes", "sound", false);
    host->changeSetting("notes", "sound", true);
    EXPECT_EQ(soundChanges, 2);
    // Disposing the scope ends the observation, so the next change leaves the count at 2.
    scope->dispose();
    host->changeSetting("notes", "sound", false);
    EXPECT_EQ(soundChanges, 2);
}

// A host that implements only the requirements without a kit default.
class OlderHost : public PluginHost {
public:
    Off registerContribution(Contribution, const std::string&) override {
        // Registrations return a closure that does nothing, so the kit has something to call when
        // it undoes them.
        return [] {};
    }
    std::shared_ptr<WorkspaceAccess> workspace() override { return workspace_; }
    std::optional<SettingValue> setting(const std::string&, const std::string&) override { return std::nullopt; }
    Off observeSettings(const std::string&, std::function<void(const std::string&)>) override {
        return [] {};
    }
    std::optional<Data> storedValue(const std::string&, const std::string&) override { return std::nullopt; }
    // Records what it is given but keeps nothing readable, since storedValue always returns
    // nothing. Tests have to look at the stored list instead of reading a value back. This is the
    // only form of storing the class overrides, so parts can reach it only through the kit's
    // default.
    std::optional<std::string> store(const std::optional<Data>& data, const std::string&, const std::string&) override {
        stored.push_back(data);
        return std::nullopt;
    }
    void log(const std::string&, const std::string&, const std::string&) override {}
    std::shared_ptr<TerminalBackend> makeTerminal(const TerminalSource&) override { return nullptr; }
    std::shared_ptr<SessionsAccess> sessions() override { return nullptr; }

    // A workspace with only the requirements without a default.
    class Workspace : public WorkspaceAccess {
    public:
        void openTab(const std::string&, const std::optional<Data>&, TabPlacement) override {}
        bool revealTab(const std::string&) override { return false; }
        std::optional<TabInfo> focusedTab() override { return std::nullopt; }
        bool open(const URL&, TabPlacement) override { return false; }
        bool revealTab(const UUID&) override { return false; }
        void closeTab(const UUID&) override {}
        std::vector<OpenTab> openTabs(const std::string&) override { return {}; }
        Off observeFocusedTab(std::function<void(const std::optional<TabInfo>&)>) override {
            return [] {};
        }
    };
    // One instance for the host's lifetime, so repeated calls to workspace() return the same
    // object.
    std::shared_ptr<Workspace> workspace_ = std::make_shared<Workspace>();
    std::vector<std::optional<Data>> stored;  // what each store call was given
};

TEST(OlderHost, AValueStoredInPartsReachesItJoined) {
    testing::FakeHost::Fixture fixture;
    auto host = std::make_shared<OlderHost>();
    auto scope = PluginScope::make("old", host, std::nullopt);
    auto part = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };
    // The null part is skipped, and the rest joins to "[1,2]".
    EXPECT_EQ(scope->storage()->setParts({part("[1"), nullptr, part(",2]")}, "list"), std::nullopt);
    // Exactly one store call with the joined bytes; a call for each part would leave several
    // entries here.
    EXPECT_EQ(host->stored, (std::vector<std::optional<Data>>{bytes("[1,2]")}));
    scope->dispose();
}

TEST(OlderHost, AnOlderHostGetsTheNullObjects) {
    testing::FakeHost::Fixture fixture;
    auto host = std::make_shared<OlderHost>();
    auto scope = PluginScope::make("old", host, std::nullopt);

    EXPECT_EQ(scope->projects(), NoProjects::shared());
    EXPECT_EQ(scope->pages(), StageOnlyPages::shared());
    EXPECT_EQ(scope->threads(), NoThreads::shared());
    EXPECT_EQ(scope->models(), NoModels::shared());
    EXPECT_EQ(scope->account().access(), NoAccount::shared());
    EXPECT_EQ(host->urlScheme(), "vexo");
    EXPECT_EQ(host->dataFolder("old"), std::nullopt);

    // Both callbacks set the same flag, and neither may run, not even after show() below asks for
    // another page.
    bool called = false;
    scope->onMachineLoad([&](const MachineLoadSample&) { called = true; });
    scope->onPageChange([&](const std::string&) { called = true; });
    EXPECT_EQ(scope->pages()->current(), "vexo.stage");
    EXPECT_FALSE(scope->pages()->canGoBack());
    EXPECT_FALSE(scope->pages()->canGoForward());
    EXPECT_EQ(scope->pages()->route(), std::nullopt);
    // The request is ignored, because the stage is the only page such a host has.
    scope->pages()->show("projects.projects");
    EXPECT_EQ(scope->pages()->current(), "vexo.stage");
    EXPECT_FALSE(called);

    WorkspaceAccess& workspace = *scope->workspace();
    EXPECT_TRUE(workspace.shownTabs("chat.chat").empty());
    EXPECT_FALSE(workspace.isThreadOpen("t1"));
    EXPECT_EQ(workspace.focusedThread(), std::nullopt);
    EXPECT_EQ(workspace.state(UUID::random()), std::nullopt);
    EXPECT_EQ(workspace.stageThread(), std::nullopt);
    // These three have no result to check. The defaults only have to accept the calls and do
    // nothing.
    workspace.openThread("t1", std::nullopt, std::nullopt);
    workspace.newWorkspace();
    workspace.replaceTab(UUID::random(), "x.y", std::nullopt);

    EXPECT_THROW(
        {
            try {
                // The call gives back work that must be run on the fixture's loop, and its error
                // surfaces while that runs.
                rt::runToCompletionForTesting(fixture.loop, scope->models()->text(ModelTier::fast, "i", "x", 10));
            } catch (const ModelError& error) {
                EXPECT_EQ(error.kind(), ModelError::Kind::unavailable);
                EXPECT_STREQ(error.what(), "No model is available.");
                // Thrown again so that EXPECT_THROW sees it too. The inner handler checks the kind
                // and the text, which the macro can't do.
                throw;
            }
        },
        ModelError);
    // Asking for a cached answer is no error without a model; it just finds nothing.
    EXPECT_EQ(scope->models()->cached(ModelTier::quality, "i", "x"), std::nullopt);
    scope->dispose();
}

}  // namespace
}  // namespace vexo
