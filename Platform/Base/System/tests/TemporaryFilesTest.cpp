// Tests of the temporary files of whole-file writes: a writer killed before its rename, and the
// sweep that removes what such writers leave.

#include "Base/TemporaryFiles.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "TestSupport/FileInspection.h"
#include "TestSupport/FileTimes.h"
#include "TestSupport/Forked.h"
#include "TestSupport/ScratchFolder.h"

namespace vexo::base {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vexo::testing::folderEntries;
using vexo::testing::ScratchFolder;

// Sets the file's modification time `age` before `now`.
void age(const fs::path& file, Date now, std::chrono::seconds age) {
    ASSERT_TRUE(vexo::testing::setModified(file, now - age));
}

TEST(TemporaryFiles, AWriterKilledBeforeItsRenameLeavesTheOldFileWhole) {
    ScratchFolder folder;
    const fs::path file = folder / "state.json";
    writeFileAtomically(file, std::string_view(R"({"colour":"teal"})"));

    const int status = vexo::testing::inForkedChild([&] {
        setAtomicWriteHookForTesting([](AtomicWriteStep step, const fs::path&) {
            if (step == AtomicWriteStep::written) vexo::testing::killHere();
        });
        writeFileAtomically(file, std::string(100'000, 'x'));
    });
    ASSERT_TRUE(vexo::testing::killedBySIGKILL(status)) << status;

    EXPECT_EQ(readTextFile(file), R"({"colour":"teal"})");
    std::vector<std::string> entries = folderEntries(folder.path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(isTemporaryName(entries[0])) << entries[0];

    // Its writer is gone: once it is old enough, the sweep takes it.
    const Date now = std::chrono::system_clock::now();
    EXPECT_TRUE(removeStaleTemporaries(folder.path(), now).empty());
    EXPECT_EQ(removeStaleTemporaries(folder.path(), now + 6min).size(), 1u);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"state.json"});
}

TEST(TemporaryFiles, SweepTakesOnlyOldUnheldFilesOfTheTemporaryForm) {
    ScratchFolder folder;
    const Date now = std::chrono::system_clock::now();
    const fs::path left = folder.file(".items.json.0123456789ab.tmp", "left");
    const fs::path fresh = folder.file(".items.json.ba9876543210.tmp", "fresh");
    const fs::path nested = folder.file("Plugins/strands/.moves.json.00112233aabb.tmp", "nested");
    const fs::path skipped = folder.file("WebData/.cookies.00112233aabb.tmp", "skipped");
    const fs::path foreign = folder.file("notes.tmp", "not ours");
    const fs::path upper = folder.file(".items.json.0123456789AB.tmp", "not ours");
    // A live writer's file, however old it looks.
    TemporaryFile held = createTemporaryBeside(folder / "devices.json", 0600);
    for (const fs::path& file : {left, nested, skipped, foreign, upper, held.path}) age(file, now, 10min);
    age(fresh, now, 1min);

    std::vector<fs::path> removed = removeStaleTemporaries(
        folder.path(), now, {.descend = [&](const fs::path& sub) { return sub.filename() != "WebData"; }});
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path>{left, nested}));
    for (const fs::path& kept : {fresh, skipped, foreign, upper, held.path}) EXPECT_TRUE(fs::exists(kept)) << kept;

    // Without `descend` only the folder itself is looked at; once its writer lets go the held one goes too.
    held.fd.reset();
    age(skipped, now, 10min);
    EXPECT_EQ(removeStaleTemporaries(folder.path(), now), std::vector<fs::path>{held.path});
    EXPECT_TRUE(fs::exists(skipped));
}

TEST(TemporaryFiles, NamesOfTheTemporaryForm) {
    for (const auto& [name, temporary] : std::vector<std::pair<std::string, bool>>{
             {".state.json.0123456789ab.tmp", true},
             {".key.ffffffffffff.tmp", true},
             {"..0123456789ab.tmp", false},
             {".state.json.0123456789a.tmp", false},
             {"state.json.0123456789ab.tmp", false},
             {".state.json-0123456789ab.tmp", false},
             {".state.json.0123456789ab.temp", false},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isTemporaryName(name), temporary);
    }
}

}  // namespace
}  // namespace vexo::base
