// The JSON-lines event log: the record form, appending, ordering and silence on failure.

#include "Wire/JSONLog.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace vexo::wire {
namespace {

const base::Date logNoon = base::Date{std::chrono::seconds{1767268800}} + std::chrono::milliseconds{42};

class JSONLogTest : public ::testing::Test {
protected:
    vexo::testing::ScopedEnvironment zone{"TZ", "UTC"};
    vexo::testing::ScratchFolder folder;
};

TEST_F(JSONLogTest, RecordForm) {
    const std::string line = JSONLog::line(
        "engine.start",
        {{"socket", "/a/b.sock"}, {"at", "x"}, {"event", "x"}, {"pid", "x"}, {"zeta", 1}, {"a.b", true}}, 77, logNoon);
    EXPECT_EQ(line,
              R"({"a.b":true,"at":"2026-01-01T12:00:00.042Z","event":"engine.start","pid":77,"socket":"/a/b.sock","zeta":1})");

    const std::string odd = JSONLog::line("x", {{"bad", std::nan("")}, {"list", JSON::array({1, -INFINITY})}, {"ok", 2}}, 1, logNoon);
    EXPECT_EQ(odd, R"({"at":"2026-01-01T12:00:00.042Z","bad":"nan","event":"x","list":"[1, -inf]","ok":2,"pid":1})");

    vexo::testing::ScopedEnvironment berlin("TZ", "Europe/Berlin");
    EXPECT_NE(JSONLog::line("x", {}, 1, logNoon).find(R"("at":"2026-01-01T13:00:00.042+01:00")"), std::string::npos);
}

TEST_F(JSONLogTest, AppendsInOrder) {
    const auto file = folder / "logs/VEXO/dev-engine.jsonl";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "earlier\n";
    {
        JSONLog log(file, [] { return logNoon; });
        log.event("one", {});
        log.event("two", {{"n", 2}});
        EXPECT_TRUE(log.flush(std::chrono::seconds(5)));
        log.event("three", {});
    }  // the destructor writes what is still waiting
    const long pid = ::getpid();
    const std::string at = R"("at":"2026-01-01T12:00:00.042Z")";
    EXPECT_EQ(vexo::testing::fileContents(file), "earlier\n{" + at + R"(,"event":"one","pid":)" + std::to_string(pid) + "}\n{" + at +
                                  R"(,"event":"two","n":2,"pid":)" + std::to_string(pid) + "}\n{" + at +
                                  R"(,"event":"three","pid":)" + std::to_string(pid) + "}\n");
}

TEST_F(JSONLogTest, FolderThatCannotBeMadeLeavesTheLogSilent) {
    std::ofstream(folder / "file") << "x";
    JSONLog log(folder / "file/sub/engine.jsonl", [] { return logNoon; });
    log.event("lost", {});
    EXPECT_TRUE(log.flush(std::chrono::seconds(5)));
    EXPECT_FALSE(std::filesystem::exists(folder / "file/sub"));
}

}  // namespace
}  // namespace vexo::wire
