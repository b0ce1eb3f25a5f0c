// Device approvals: the rules, the file form, and the store under concurrent writers.

#include "Wire/Devices.h"

#include "Base/FileIO.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/TestMounts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexo::wire {
namespace {

using namespace std::chrono_literals;
using Decision = Approvals::Decision;
using vexo::testing::folderEntries;
using vexo::testing::ScratchFolder;

// A whole second, because the file form keeps no fractions; tests add their own offsets to it.
const base::Date approvalNoon{std::chrono::seconds(1797163200)};  // 2026-12-13T12:00:00Z

// `seen` is noon and `decided` is absent, so a test that needs a dated decision sets it
// afterwards.
Device device(std::string id, Device::State state = Device::State::pending) {
    return Device{std::move(id), Device::Kind::lan, "Pixel", "Android 15", "192.168.1.20", state, approvalNoon, std::nullopt};
}

TEST(Approvals, DecidesFromTheFirstRecordAndLetsDenialsRunOut) {
    Device approved = device("a", Device::State::approved);
    Device denied = device("d", Device::State::denied);
    denied.decided = approvalNoon + 1h;
    // Without `decided`, the denial is counted from `seen`, which is noon here.
    Device deniedUndated = device("u", Device::State::denied);
    // The second "a" is pending. The lookup has to stop at the first match, or the approved device
    // would be reported as waiting.
    const std::vector<Device> devices{approved, device("p"), denied, deniedUndated, device("a")};

    struct Case {
        std::string_view id;
        base::Date now;
        Decision decision;
    };
    // A denial holds for 86400 seconds, end excluded. "d" was decided at 13:00, so it is still
    // denied at 12:59:59 the next day and pending again at 13:00:00. "u" runs out an hour earlier.
    // An id with no record gets the same answer as a pending one.
    for (const Case& c : {
             Case{"a", approvalNoon, Decision::allowed},
             Case{"p", approvalNoon, Decision::pending},
             Case{"unknown", approvalNoon, Decision::pending},
             Case{"d", approvalNoon + 1h + 86399s, Decision::denied},
             Case{"d", approvalNoon + 1h + 86400s, Decision::pending},
             Case{"u", approvalNoon + 86399s, Decision::denied},
             Case{"u", approvalNoon + 86400s, Decision::pending},
         }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Approvals::decide(c.id, devices, c.now), c.decision);
    }
    EXPECT_EQ(Approvals::message(Decision::allowed, "Studio", "Pixel"), "");
    EXPECT_EQ(Approvals::message(Decision::pending, "Studio", "Pixel"),
              "Waiting for approval. In VEXO on Studio, allow \u201CPixel\u201D.");
    EXPECT_EQ(Approvals::message(Decision::denied, "Studio", "Pixel"),
              "Studio turned this device away. It can ask again tomorrow.");
}

TEST(Approvals, RecordsNewDevicesAndChangesOnlyWhatNeedsSaving) {
    // The report claims to be approved and decided. A device not yet on the list must still enter
    // as pending, with no decision and with `seen` taken from the time passed in, so a report
    // cannot approve itself.
    Device reported = device("x", Device::State::approved);
    reported.decided = approvalNoon;
    std::optional<std::vector<Device>> list = Approvals::record(reported, {device("a")}, approvalNoon + 5s);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->back().state, Device::State::pending);
    EXPECT_EQ(list->back().seen, approvalNoon + 5s);
    EXPECT_EQ(list->back().decided, std::nullopt);

    const std::vector<Device> stored{device("x")};
    // An empty result means there is nothing to save. The limit is inclusive: at exactly 3600
    // seconds an unchanged report is still ignored, and one second later it refreshes `seen`. This
    // spares the file a write on each contact.
    EXPECT_FALSE(Approvals::record(device("x"), stored, approvalNoon + 3600s)) << "the same report within an hour";
    EXPECT_EQ(Approvals::record(device("x"), stored, approvalNoon + 3601s)->front().seen, approvalNoon + 3601s);

    Device moved = device("x");
    moved.address.reset();
    moved.os.reset();
    moved.name = "Pixel 9";
    // Only one second has passed since the stored `seen`, so it is the changed fields that make
    // `record` return a list here.
    const Device after = Approvals::record(moved, stored, approvalNoon + 1s)->front();
    EXPECT_EQ(after.name, "Pixel 9");
    EXPECT_EQ(after.address, std::nullopt) << "a report without an address removes it";
    EXPECT_EQ(after.os, "Android 15") << "a report without a system keeps it";

    Device denied = device("x", Device::State::denied);
    denied.decided = approvalNoon;
    // More than an hour has passed, so a list comes back, but the denial stands until the full
    // 86400 seconds are over. Then the same report turns the record pending and clears the old
    // decision.
    EXPECT_EQ(Approvals::record(device("x"), {denied}, approvalNoon + 86399s)->front().state, Device::State::denied);
    const Device again = Approvals::record(device("x"), {denied}, approvalNoon + 86400s)->front();
    EXPECT_EQ(again.state, Device::State::pending);
    EXPECT_EQ(again.decided, std::nullopt);
}

TEST(ApprovalStore, WritesThePrettySortedFileAndReadsItBack) {
    ScratchFolder folder;
    // The test does not create `home`; the first update has to make it.
    const ApprovalStore store(folder / "home" / "devices.json");
    Device phone = device("x");
    phone.kind = Device::Kind::tailnet;
    phone.os.reset();
    // 12:00:01.5 is written as 12:00:01, cut down to the second.
    phone.seen = approvalNoon + 1500ms;
    store.update([&](const std::vector<Device>&) { return std::vector<Device>{phone}; });

    // The form is exact: sorted keys, a space on both sides of the colon, no final line feed. The
    // absent `os` and `decided` leave no key behind instead of a null.
    EXPECT_EQ(base::readTextFile(store.file()),
              "{\n"
              "  \"devices\" : [\n"
              "    {\n"
              "      \"address\" : \"192.168.1.20\",\n"
              "      \"id\" : \"x\",\n"
              "      \"kind\" : \"tailnet\",\n"
              "      \"name\" : \"Pixel\",\n"
              "      \"seen\" : \"2026-12-13T12:00:01Z\",\n"
              "      \"state\" : \"pending\"\n"
              "    }\n"
              "  ]\n"
              "}");
    // The fraction was lost in the file, so the expected record must lose it too before the two
    // can be equal.
    phone.seen = approvalNoon + 1s;
    EXPECT_EQ(store.load(), std::vector<Device>{phone});
    struct stat info {};
    ASSERT_EQ(::stat(store.file().c_str(), &info), 0);
    // The mask drops the file type bits; what remains is read and write for the owner alone. The
    // lock file must have the same mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((store.file().string() + ".lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(folderEntries(folder / "home"), (std::vector<std::string>{"devices.json", "devices.json.lock"}));

    // The stamp stands for the file's last write, so an equal stamp after both calls shows that
    // neither replaced the file.
    const std::optional<base::Date> stamp = store.stamp();
    ASSERT_TRUE(stamp);
    store.set("unknown", Device::State::approved, approvalNoon);
    store.remove("unknown");
    EXPECT_EQ(store.stamp(), stamp) << "changes that find no device write nothing";

    store.set("x", Device::State::approved, approvalNoon + 2h);
    EXPECT_EQ(store.load().front().state, Device::State::approved);
    EXPECT_EQ(store.load().front().decided, approvalNoon + 2h);
    store.remove("x");
    EXPECT_TRUE(store.load().empty());
}

TEST(ApprovalStore, ReadsUndecodableFilesAsEmpty) {
    ScratchFolder folder;
    const ApprovalStore store(folder / "devices.json");
    EXPECT_TRUE(store.load().empty());
    // Each text breaks one rule: unknown kind, unknown state, a fractional second, no name, no
    // `devices` key, no JSON. One bad record empties the whole list instead of being skipped.
    for (std::string_view text : {
             R"({"devices":[{"id":"a","kind":"usb","name":"n","state":"pending","seen":"2026-12-13T12:00:00Z"}]})",
             R"({"devices":[{"id":"a","kind":"lan","name":"n","state":"maybe","seen":"2026-12-13T12:00:00Z"}]})",
             R"({"devices":[{"id":"a","kind":"lan","name":"n","state":"pending","seen":"2026-12-13T12:00:00.5Z"}]})",
             R"({"devices":[{"id":"a","kind":"lan","state":"pending","seen":"2026-12-13T12:00:00Z"}]})",
             R"({"machines":[]})",
             "not json",
         }) {
        SCOPED_TRACE(text);
        base::writeFileAtomically(store.file(), text);
        EXPECT_TRUE(store.load().empty());
    }
    // A null `os` counts as absent, so this otherwise complete record loads.
    base::writeFileAtomically(
        store.file(), R"({"devices":[{"id":"a","kind":"lan","name":"n","os":null,"state":"pending","seen":"2026-12-13T12:00:00Z"}]})");
    EXPECT_EQ(store.load().size(), 1u);
}

TEST(ApprovalStore, KeepsAnUnreadableFileAsideInsteadOfOverwritingIt) {
    ScratchFolder folder;
    const ApprovalStore store(folder / "devices.json");
    // The text stops inside the record, as a file cut short would.
    const std::string broken = R"({"devices":[{"id":"a","kind":"lan","name":"Laptop")";
    base::writeFileAtomically(store.file(), broken);

    // The callback is handed an empty list, since the old content does not decode, so "b" ends up
    // as the only record.
    const std::vector<Device> after = store.update([](const std::vector<Device>& devices) {
        return Approvals::record(device("b"), devices, approvalNoon);
    });
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(store.load(), after);
    std::vector<std::string> names = folderEntries(folder.path());
    ASSERT_EQ(names.size(), 3u);
    // Index 2 relies on name order: "devices.json", then ".lock", then ".unreadable-".
    EXPECT_TRUE(names[2].starts_with("devices.json.unreadable-")) << names[2];
    EXPECT_EQ(base::readTextFile(folder.path() / names[2]), broken);
}

TEST(ApprovalStore, AChangeThatCannotBeWrittenFailsAndLeavesTheFileAsItWas) {
    ScratchFolder folder;
    vexo::testing::TestMounts mounts;
    // A small file system of its own lets the disk fill up quickly; where it cannot be mounted,
    // the test is skipped with the reason.
    if (auto why = mounts.small(folder / "disk", 64 * 1024)) GTEST_SKIP() << *why;
    const ApprovalStore store(folder / "disk" / "devices.json");
    const auto add = [](std::string id) {
        // The inner lambda copies `id`, because it is called after `add` has returned and its
        // parameter is gone.
        return [id](const std::vector<Device>& devices) { return Approvals::record(device(id), devices, approvalNoon); };
    };
    store.update(add("kept"));
    const std::string before = base::readTextFile(store.file());
    vexo::testing::TestMounts::fill(folder / "disk" / "filler");

    // Caught by hand because the error code matters too: the caller must learn that the disk was
    // full.
    try {
        store.update(add("lost"));
        ADD_FAILURE() << "a write to a full disk passed for saved";
    } catch (const base::FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device) << error.what();
    }
    // "kept" is on the list, so `set` really has something to write; with an unknown id it would
    // write nothing and not fail.
    EXPECT_THROW(store.set("kept", Device::State::approved, approvalNoon), base::FileError);
    EXPECT_EQ(base::readTextFile(store.file()), before);
    // The failed writes must leave no temporary file on the full disk.
    EXPECT_EQ(folderEntries(folder / "disk"), (std::vector<std::string>{"devices.json", "devices.json.lock", "filler"}));
}

TEST(ApprovalStore, ConcurrentWritersInSeveralProcessesAllLand) {
    ScratchFolder folder;
    const ApprovalStore store(folder / "devices.json");
    constexpr int writers = 4;
    constexpr int perWriter = 8;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        // Separate processes share no mutex, so only locking that works between processes can keep
        // one update from overwriting another.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child ends with `_exit`, so it neither returns into the test runner nor runs the
        // `ScratchFolder` destructor while the others still write.
        if (child == 0) {
            for (int i = 0; i < perWriter; ++i) {
                store.update([&](const std::vector<Device>& devices) {
                    return Approvals::record(device(std::to_string(w) + "-" + std::to_string(i)), devices, approvalNoon);
                });
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    // All children must have ended before the list is read, or the count could be taken too early.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<Device> devices = store.load();
    // The ids run from "0-0" to "3-7", all different, so 4 × 8 = 32 records are due and a lost
    // update shows as a smaller count.
    EXPECT_EQ(devices.size(), static_cast<std::size_t>(writers * perWriter));
    EXPECT_EQ(folderEntries(folder.path()).size(), 2u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace vexo::wire
