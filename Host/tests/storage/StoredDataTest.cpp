// Settings and storage when more than one writer shares the folder, when a writer is killed in the
// middle of a write, and when the disk is full.

#include "HostFixture.h"

#include "Plugins/PluginFiles.h"
#include "Storage/StorageStore.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Kit/Notify.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/Forked.h"
#include "TestSupport/TestMounts.h"

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>

namespace vexo::host {
namespace {

using testing::HostFixture;
using vexo::testing::bytes;

class StoredData : public HostFixture {
protected:
    std::filesystem::path storageFolder() const { return folders().data / "Storage"; }
    StorageStore store() { return StorageStore(storageFolder(), loop, [](const std::string&, const std::string&) {}); }

    // Mounts a small file system as the data folder; false (with the reason added to the test) when
    // this machine does not let the test mount one.
    std::optional<std::string> smallDataFolder() { return mounts.small(folders().data, 256 * 1024); }

    // What the host answers a plug-in waiting for its stored values to be written.
    std::optional<std::string> whenStored(Host& host, const std::string& plugin) {
        std::optional<std::optional<std::string>> heard;
        host.whenStored(plugin, [&](std::optional<std::string> failure) { heard = std::move(failure); });
        EXPECT_TRUE(loop.runUntil([&] { return heard.has_value(); }, std::chrono::seconds(60)));
        return heard.value_or("never answered");
    }

    vexo::testing::TestMounts mounts;
};

// Holds the writer once its first write of notes.json is on disk, until released, and records what
// each write of that file held, in order.
class HeldWrites {
public:
    HeldWrites() {
        base::setAtomicWriteHookForTesting([this](base::AtomicWriteStep step, const std::filesystem::path& path) {
            if (step != base::AtomicWriteStep::renamed || path.filename() != "notes.json") return;
            std::unique_lock lock(mutex_);
            written_.push_back(base::readTextFile(path));
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        });
    }
    ~HeldWrites() {
        release();
        base::setAtomicWriteHookForTesting(nullptr);
    }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    std::vector<std::string> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    std::vector<std::string> written_;
};

std::shared_ptr<const std::string> part(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Two writers with a file each read earlier: each change is made to the file as it is on disk
// when written, so neither wipes the other's values, and each reads the other's.
TEST_F(StoredData, TwoWritersOfOneFolderKeepEachOthersValues) {
    StorageStore first = store();
    StorageStore second = store();
    ASSERT_FALSE(first.store(bytes("1"), "notes", "first"));
    first.flush();
    EXPECT_EQ(second.value("notes", "first"), bytes("1"));
    ASSERT_FALSE(second.store(bytes("2"), "notes", "second"));
    second.flush();
    ASSERT_FALSE(first.store(bytes("3"), "notes", "third"));
    first.flush();
    ASSERT_FALSE(second.store(std::nullopt, "notes", "first"));
    second.flush();

    EXPECT_EQ(first.value("notes", "second"), bytes("2"));
    EXPECT_EQ(first.value("notes", "first"), std::nullopt);
    EXPECT_EQ(base::readTextFile(storageFolder() / "notes.json"), R"({"second":{"json":2},"third":{"json":3}})");
}

// Writes run off the main thread: a change reads back at once while its file is still being
// written, the changes made meanwhile go in one later write, the latest winning, and nothing is
// lost when the store goes.
TEST_F(StoredData, ChangesAreWrittenOffTheMainThreadInOrderAndTheLatestWins) {
    HeldWrites held;
    {
        StorageStore notes = store();
        ASSERT_FALSE(notes.store(bytes("1"), "notes", "count"));
        held.waitUntilHeld();
        // The first write is held on the writer's thread; the main thread goes on.
        for (int count = 2; count <= 50; ++count) ASSERT_FALSE(notes.store(bytes(std::to_string(count)), "notes", "count"));
        ASSERT_FALSE(notes.store(bytes(R"("teal")"), "notes", "colour"));
        EXPECT_EQ(notes.value("notes", "count"), bytes("50"));
        EXPECT_TRUE(notes.unsaved("notes"));
        held.release();
    }
    const std::vector<std::string> written = held.written();
    EXPECT_EQ(written, (std::vector<std::string>{R"({"count":{"json":1}})", R"({"colour":{"json":"teal"},"count":{"json":50}})"}));
    EXPECT_EQ(base::readTextFile(storageFolder() / "notes.json"), written.back());
    EXPECT_EQ(store().value("notes", "count"), bytes("50"));
}

// A value handed over in pieces is joined by the writer: it reads back joined at once, the file
// holds it exactly as the same bytes stored whole would be held (JSON as JSON, anything else as
// base64), and of the changes made while the file is written the latest wins.
TEST_F(StoredData, ValuesStoredInPartsAreWrittenWholeInOrderAndTheLatestWins) {
    HeldWrites held;
    {
        StorageStore notes = store();
        ASSERT_FALSE(notes.storeParts({part("["), part("1"), part(","), part(R"({"b":2})"), part("]")}, "notes", "list"));
        EXPECT_EQ(notes.value("notes", "list"), bytes(R"([1,{"b":2}])"));
        held.waitUntilHeld();
        for (int count = 2; count <= 50; ++count)
            ASSERT_FALSE(notes.storeParts({part("["), part(std::to_string(count)), part("]")}, "notes", "list"));
        // A piece shared by two values is written in each.
        const auto shared = part("json");
        ASSERT_FALSE(notes.storeParts({part("not "), shared}, "notes", "text"));
        ASSERT_FALSE(notes.storeParts({part("\""), shared, part("\"")}, "notes", "word"));
        EXPECT_EQ(notes.value("notes", "list"), bytes("[50]"));
        EXPECT_EQ(notes.value("notes", "text"), bytes("not json"));
        held.release();
    }
    EXPECT_EQ(held.written(),
              (std::vector<std::string>{R"({"list":{"json":[1,{"b":2}]}})",
                                        R"({"list":{"json":[50]},"text":{"base64":"bm90IGpzb24="},"word":{"json":"json"}})"}));
    StorageStore again = store();
    EXPECT_EQ(again.value("notes", "list"), bytes("[50]"));
    EXPECT_EQ(again.value("notes", "text"), bytes("not json"));
}

// The writer keeps what it wrote, but starts a write from it only while the file is still that
// version: a file edited in place, removed or damaged since is read again, so what another hand
// put there stays and nothing it removed comes back.
TEST_F(StoredData, AWriteStartsFromTheFileAsItIsOnDiskNow) {
    const std::filesystem::path file = storageFolder() / "notes.json";
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"edited in place",
         [&] { std::ofstream(file, std::ios::trunc) << R"({"first":{"json":1},"hand":{"json":"kept"}})"; },
         R"({"first":{"json":1},"hand":{"json":"kept"},"second":{"json":2}})"},
        {"removed", [&] { std::filesystem::remove(file); }, R"({"second":{"json":2}})"},
        {"damaged", [&] { std::ofstream(file, std::ios::trunc) << "{not json"; }, R"({"second":{"json":2}})"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::filesystem::remove_all(storageFolder());
        StorageStore notes = store();
        ASSERT_FALSE(notes.store(bytes("1"), "notes", "first"));
        notes.flush();
        each.meanwhile();
        ASSERT_FALSE(notes.store(bytes("2"), "notes", "second"));
        notes.flush();
        EXPECT_EQ(base::readTextFile(file), each.after);
        // Unchanged since, the file is written from what the writer kept, to the bytes the whole
        // object would be written as.
        ASSERT_FALSE(notes.store(bytes("not json"), "notes", "a/b"));
        notes.flush();
        base::Json expected = base::parseJson(each.after);
        expected.asObject()->push_back({"a/b", base::parseJson(R"({"base64":"bm90IGpzb24="})")});
        EXPECT_EQ(base::readTextFile(file), base::writeJson(expected, {.keys = base::JsonKeyOrder::sorted}));
        EXPECT_EQ(store().value("notes", "a/b"), bytes("not json"));
    }
}

TEST_F(StoredData, AWriterKilledWhileWritingLeavesTheOldValuesWhole) {
    ASSERT_FALSE(store().store(bytes(R"("teal")"), "notes", "colour"));
    const std::string before = base::readTextFile(storageFolder() / "notes.json");

    const int status = vexo::testing::inForkedChild([&] {
        base::setAtomicWriteHookForTesting([](base::AtomicWriteStep step, const std::filesystem::path& path) {
            if (step == base::AtomicWriteStep::written && path.filename() == "notes.json") vexo::testing::killHere();
        });
        store().store(bytes(std::string(50'000, 'x')), "notes", "colour");
    });
    ASSERT_TRUE(vexo::testing::killedBySIGKILL(status)) << status;

    EXPECT_EQ(base::readTextFile(storageFolder() / "notes.json"), before);
    EXPECT_EQ(store().value("notes", "colour"), bytes(R"("teal")"));
}

TEST_F(StoredData, OnAFullDiskAStoredValueStaysUnsavedUntilTheNextChangeIsSaved) {
    if (auto why = smallDataFolder()) GTEST_SKIP() << *why;
    addPlugins({"libKeeperTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();
    // The plug-in's count of activations is on disk before the disk fills.
    ASSERT_TRUE(loop.runUntil([&] { return std::filesystem::exists(storageFolder() / "keepertestplugin.json"); },
                              std::chrono::seconds(60)));
    vexo::testing::TestMounts::fill(folders().data / "filler");

    // The tool kept nothing on disk, and says so.
    ToolOutcome remembered = rt::runToCompletionForTesting(
        loop, host.runTool("remember", "s", {{"key", JSONValue("colour")}, {"value", JSONValue("teal")}}));
    EXPECT_EQ(remembered.status, ToolOutcome::Status::toolError);
    EXPECT_TRUE(remembered.text.starts_with("remembered colour\n\nBut what it changed couldn't be saved: Cannot write " +
                                            (storageFolder() / "keepertestplugin.json").string() +
                                            ": No space left on device."))
        << remembered.text;
    EXPECT_EQ(log("storage.writeFailed").size(), 1u);
    // A plug-in that waits for its values to be written hears why they were not.
    EXPECT_NE(whenStored(host, "keepertestplugin").value_or("").find("No space left on device"), std::string::npos);
    // The value is still there for this run, and the person is told it is not saved.
    EXPECT_EQ(rt::runToCompletionForTesting(loop, host.runTool("recall", "s", {{"key", JSONValue("colour")}})).text, "teal");
    ASSERT_EQ(Inbox::shared()->items().size(), 1u);
    EXPECT_EQ(Inbox::shared()->items()[0].id, "vexo.unsaved.storage.keepertestplugin");
    EXPECT_EQ(Inbox::shared()->items()[0].title, "Changes to what keepertestplugin stores aren't saved");

    // A setting's write fails off the main thread: the next change hears why at once.
    EXPECT_FALSE(host.setSetting("vexo", "vexo.projects.showsNew", SettingValue(false)));
    EXPECT_EQ(host.setting("vexo", "vexo.projects.showsNew"), SettingValue(false));
    ASSERT_TRUE(loop.runUntil([] { return Inbox::shared()->items().size() == 2u; }, std::chrono::seconds(60)));
    std::optional<std::string> failure = host.setSetting("vexo", "vexo.projects.showsNew", SettingValue(true));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("No space left on device"), std::string::npos) << *failure;
    ASSERT_TRUE(loop.runUntil([&] { return log("settings.writeFailed").size() == 2u; }, std::chrono::seconds(60)));

    // With room again, the next change writes the earlier one too, and the notices go.
    std::filesystem::remove(folders().data / "filler");
    ToolOutcome next = rt::runToCompletionForTesting(
        loop, host.runTool("remember", "s", {{"key", JSONValue("size")}, {"value", JSONValue("large")}}));
    EXPECT_EQ(next.status, ToolOutcome::Status::ok) << next.text;
    base::Json stored = base::parseJson(base::readTextFile(storageFolder() / "keepertestplugin.json"));
    EXPECT_TRUE(stored.find("colour") && stored.find("size"));
    EXPECT_EQ(whenStored(host, "keepertestplugin"), std::nullopt);
    EXPECT_FALSE(host.setSetting("chat", "model", SettingValue("opus")));
    EXPECT_EQ(Inbox::shared()->items().size(), 1u);
    // The rest is saved on the way out.
    stopHost();
    EXPECT_TRUE(Inbox::shared()->items().empty());
    EXPECT_NE(base::readTextFile(folders().data / "Settings" / "vexo.json").find("showsNew"), std::string::npos);
    EXPECT_EQ(log("storage.saved").size(), 1u);
    EXPECT_EQ(log("settings.saved").size(), 1u);
}

// A plug-in's value stored in parts that cannot be written is not passed off as saved: the tool's
// answer says why, and the next change that can be written saves it, its pieces in order.
TEST_F(StoredData, OnAFullDiskAValueStoredInPartsTellsTheToolsAnswer) {
    if (auto why = smallDataFolder()) GTEST_SKIP() << *why;
    addPlugins({"libKeeperTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();
    const std::filesystem::path file = storageFolder() / "keepertestplugin.json";
    ASSERT_TRUE(loop.runUntil([&] { return std::filesystem::exists(file); }, std::chrono::seconds(60)));
    vexo::testing::TestMounts::fill(folders().data / "filler");

    ToolOutcome remembered = rt::runToCompletionForTesting(
        loop, host.runTool("remember_lines", "s", {{"key", JSONValue("list")}, {"value", JSONValue("teal\namber")}}));
    EXPECT_EQ(remembered.status, ToolOutcome::Status::toolError);
    EXPECT_TRUE(remembered.text.starts_with("remembered list\n\nBut what it changed couldn't be saved: Cannot write " +
                                            file.string() + ": No space left on device."))
        << remembered.text;

    std::filesystem::remove(folders().data / "filler");
    ToolOutcome next = rt::runToCompletionForTesting(
        loop, host.runTool("remember_lines", "s", {{"key", JSONValue("more")}, {"value", JSONValue("plum")}}));
    EXPECT_EQ(next.status, ToolOutcome::Status::ok) << next.text;
    base::Json stored = base::parseJson(base::readTextFile(file));
    ASSERT_TRUE(stored.find("list") && stored.find("more"));
    EXPECT_EQ(base::writeJson(*stored.find("list")), R"({"json":["teal","amber"]})");
    EXPECT_EQ(base::writeJson(*stored.find("more")), R"({"json":["plum"]})");
}

}  // namespace
}  // namespace vexo::host
