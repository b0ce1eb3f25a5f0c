// Settings and storage kept in files: across restarts, with observers, and with damaged files.

#include "HostFixture.h"

#include "Kit/PluginStorage.h"
#include "TestSupport/Bytes.h"

#include <fstream>

namespace vexo::host {
namespace {

using testing::HostFixture;

using vexo::testing::bytes;

// These tests run a Host over the fixture's data folder and compare what it answers with what lies
// on disk. A plug-in's settings are kept in Settings/<id>.json and its stored values in
// Storage/<id>.json, so the two can be damaged or missing independently. Stopping the host and
// starting another makes the second one depend on the files alone. Files made by hand are written
// before the host that has to read them starts. The expected names of set-aside files rely on the
// fixture's clock standing at 2026-01-01T000000Z.
class SettingsStorage : public HostFixture {};

TEST_F(SettingsStorage, SettingsAndStoredBytesSurviveARestartExactly) {
    // Each value breaks if it is parsed and written again: key order with b before a, an escaped
    // slash, spaces inside the braces, bytes that are not UTF-8, and an empty value that must not
    // come back as nullopt.
    const std::vector<Data> values{bytes(R"({"b":1,"a":[true,null,"x\/y"]})"), bytes("{ \"spaced\" : 1 }"),
                                   Data{0x00, 0xFF, 0x10}, bytes("")};
    {
        Host& host = startHost();
        host.setSetting("chat", "model", SettingValue("opus"));
        host.setSetting("vexo", "chat.effort", SettingValue(2.5));
        host.setSetting("chat", "sound", SettingValue(true));
        for (std::size_t i = 0; i < values.size(); ++i) host.store(values[i], "notes", "key" + std::to_string(i));
        host.store(bytes("1"), "notes", "gone");
        // Storing nullopt removes the key, so the next host has to find nothing rather than the
        // earlier 1.
        host.store(std::nullopt, "notes", "gone");
        stopHost();
    }
    Host& host = startHost();
    EXPECT_EQ(host.setting("chat", "model"), SettingValue("opus"));
    EXPECT_EQ(host.setting("vexo", "chat.effort"), SettingValue(2.5));
    EXPECT_EQ(host.setting("chat", "sound"), SettingValue(true));
    EXPECT_EQ(host.setting("chat", "missing"), std::nullopt);
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(host.storedValue("notes", "key" + std::to_string(i)), values[i]);
    EXPECT_EQ(host.storedValue("notes", "gone"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folders().data / "Settings" / "chat.json"));
    EXPECT_TRUE(std::filesystem::exists(folders().data / "Storage" / "notes.json"));
}

TEST_F(SettingsStorage, ObserversHearRealChangesOfTheirPluginOnly) {
    Host& host = startHost();
    std::vector<std::string> heard;
    // The observer is told the key but not the new value, and it stays registered until off is
    // called.
    Off off = host.observeSettings("chat", [&](const std::string& key) { heard.push_back(key); });
    host.setSetting("chat", "model", SettingValue("opus"));
    host.setSetting("chat", "model", SettingValue("opus"));
    host.setSetting("notes", "model", SettingValue("opus"));
    host.setSetting("chat", "model", std::nullopt);
    host.setSetting("chat", "model", std::nullopt);
    off();
    host.setSetting("chat", "model", SettingValue("haiku"));
    // Two of the six calls count: setting opus and then clearing it. The repeated opus, the
    // repeated clear, the change under notes and the change after off add nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{"model", "model"}));
}

TEST_F(SettingsStorage, ADamagedFileIsKeptAsideLoggedAndReplacedOnTheNextWrite) {
    struct Case {
        std::string folder;
        std::string content;
    };
    // An object cut off in the middle, valid JSON that is not an object, and bytes that are not
    // text all count as damage.
    for (const Case& c : {Case{"Settings", "{\"model\": \"op"}, Case{"Settings", "[1, 2]"},
                          Case{"Storage", "\xff\xfe not json"}}) {
        SCOPED_TRACE(c.folder + ": " + c.content);
        // Without a clean folder and log, the previous case's set-aside file and log line would
        // spoil the counts and names below.
        std::filesystem::remove_all(folders().data);
        std::filesystem::remove(folders().log);
        std::filesystem::create_directories(folders().data / c.folder);
        const std::filesystem::path file = folders().data / c.folder / "chat.json";
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the host starts.
        std::ofstream(file) << c.content;

        Host& host = startHost();
        // Only one of the two files exists in each case; the damaged one and the missing one both
        // read as unset.
        EXPECT_EQ(host.setting("chat", "model"), std::nullopt);
        EXPECT_EQ(host.storedValue("chat", "model"), std::nullopt);
        std::vector<std::string> lines = log(c.folder == "Settings" ? "settings.corrupt" : "storage.corrupt");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("chat.json.corrupt-2026-01-01T000000Z"), std::string::npos) << lines[0];
        EXPECT_EQ(base::readTextFile(folders().data / c.folder / "chat.json.corrupt-2026-01-01T000000Z"), c.content);
        EXPECT_FALSE(std::filesystem::exists(file));

        host.setSetting("chat", "model", SettingValue("opus"));
        host.store(bytes("\"opus\""), "chat", "model");
        stopHost();
        Host& again = startHost();
        EXPECT_EQ(again.setting("chat", "model"), SettingValue("opus"));
        EXPECT_EQ(again.storedValue("chat", "model"), bytes("\"opus\""));
        stopHost();
    }
}

TEST_F(SettingsStorage, ASecondDamagedFileAtTheSameTimeDoesNotReplaceTheFirst) {
    std::filesystem::create_directories(folders().data / "Settings");
    const std::filesystem::path file = folders().data / "Settings" / "chat.json";
    std::ofstream(file) << "first";
    // The answer is dropped; the read makes sure the host has looked at the damaged file before it
    // stops.
    startHost().setting("chat", "x");
    stopHost();
    std::ofstream(file) << "second";
    startHost().setting("chat", "x");
    EXPECT_EQ(base::readTextFile(folders().data / "Settings" / "chat.json.corrupt-2026-01-01T000000Z"), "first");
    // Both files are set aside at the same clock time and would get the same name, so the second
    // takes the suffix -2.
    EXPECT_EQ(base::readTextFile(folders().data / "Settings" / "chat.json.corrupt-2026-01-01T000000Z-2"), "second");
}

TEST_F(SettingsStorage, AnEntryThatIsNoSettingReadsAsUnsetAndIsKept) {
    std::filesystem::create_directories(folders().data / "Settings");
    std::ofstream(folders().data / "Settings" / "chat.json") << R"({"odd":[1],"model":"opus"})";
    Host& host = startHost();
    EXPECT_EQ(host.setting("chat", "odd"), std::nullopt);
    host.setSetting("chat", "model", SettingValue("haiku"));
    stopHost();
    // The array is valid JSON but no setting, and writing model must carry it along. The keys come
    // out sorted, so model now stands before odd.
    EXPECT_EQ(base::readTextFile(folders().data / "Settings" / "chat.json"), R"({"model":"haiku","odd":[1]})");
}

TEST_F(SettingsStorage, PluginIdsNeverLeaveTheirFolder) {
    Host& host = startHost();
    // Used as it is, this id would lead from Storage up to the data folder itself. The first dot
    // becomes %2E and the slash %2F, which leaves one plain file name.
    host.store(bytes("1"), "../escape", "k");
    host.setSetting("a/b", "k", SettingValue(true));
    EXPECT_EQ(host.dataFolder("../x")->path(), (folders().data / "Plugins" / "%2E.%2Fx").string());
    stopHost();
    EXPECT_TRUE(std::filesystem::exists(folders().data / "Storage" / "%2E.%2Fescape.json"));
    EXPECT_TRUE(std::filesystem::exists(folders().data / "Settings" / "a%2Fb.json"));
}

TEST_F(SettingsStorage, ThePluginStorageOfAScopeRoundTripsThroughTheFiles) {
    Host& host = startHost();
    auto scope = PluginScope::make("notes", host.shared_from_this(), std::nullopt);
    scope->storage()->set(std::string("hello"), "greeting");
    EXPECT_EQ(scope->storage()->value<std::string>("greeting"), "hello");
    scope->storage()->remove("greeting");
    // The scope's storage and the host share the values under the id notes, so the removal shows
    // here too.
    EXPECT_EQ(host.storedValue("notes", "greeting"), std::nullopt);
    scope->dispose();
}

}  // namespace
}  // namespace vexo::host
