// Settings and storage when more than one writer shares the folder, when a writer is killed in the
// middle of a write, and when the disk is full.

#include "HostFixture.h"

#include "Plugins/PluginFiles.h"
#include "Storage/StorageStore.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Kit/Notify.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/Forked.h"
#include "TestSupport/TestMounts.h"

#include <condition_variable>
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

    vexo::testing::TestMounts mounts;
};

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
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    std::vector<std::string> written;  // what each write of the file held, in order
    base::setAtomicWriteHookForTesting([&](base::AtomicWriteStep step, const std::filesystem::path& path) {
        if (step != base::AtomicWriteStep::renamed || path.filename() != "notes.json") return;
        std::unique_lock lock(mutex);
        written.push_back(base::readTextFile(path));
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    {
        StorageStore notes = store();
        ASSERT_FALSE(notes.store(bytes("1"), "notes", "count"));
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        // The first write is held on the writer's thread; the main thread goes on.
        for (int count = 2; count <= 50; ++count) ASSERT_FALSE(notes.store(bytes(std::to_string(count)), "notes", "count"));
        ASSERT_FALSE(notes.store(bytes(R"("teal")"), "notes", "colour"));
        EXPECT_EQ(notes.value("notes", "count"), bytes("50"));
        EXPECT_TRUE(notes.unsaved("notes"));
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    base::setAtomicWriteHookForTesting(nullptr);
    EXPECT_EQ(written, (std::vector<std::string>{R"({"count":{"json":1}})", R"({"colour":{"json":"teal"},"count":{"json":50}})"}));
    EXPECT_EQ(base::readTextFile(storageFolder() / "notes.json"), written.back());
    EXPECT_EQ(store().value("notes", "count"), bytes("50"));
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
    EXPECT_FALSE(host.setSetting("chat", "model", SettingValue("opus")));
    EXPECT_EQ(Inbox::shared()->items().size(), 1u);
    // The rest is saved on the way out.
    stopHost();
    EXPECT_TRUE(Inbox::shared()->items().empty());
    EXPECT_NE(base::readTextFile(folders().data / "Settings" / "vexo.json").find("showsNew"), std::string::npos);
    EXPECT_EQ(log("storage.saved").size(), 1u);
    EXPECT_EQ(log("settings.saved").size(), 1u);
}

}  // namespace
}  // namespace vexo::host
