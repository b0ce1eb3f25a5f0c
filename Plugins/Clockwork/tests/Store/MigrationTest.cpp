// The one-time migration of the earlier scheduled tasks at the store's first start.

#include "tests/LegacyFiles.h"
#include "tests/StoreFixture.h"

namespace vexo::clockwork {
namespace {

using testing::at;
namespace legacy = testing::legacy;

// Starts the store over a tasks file of the earlier kind and checks which tasks turn into
// automations, what is logged and what is saved. The files have to be in place before start(),
// because the migration happens there. Once it has run, the stored value "migratedScheduled" keeps
// later starts from looking at the file again; restart() tests this by keeping the host and files
// and replacing the scope and store.
constexpr const char* taskA = "1A2B3C00-0000-4000-8000-00000000000A";
constexpr const char* taskB = "1A2B3C00-0000-4000-8000-00000000000B";

class Migration : public testing::StoreFixture {
protected:
    // The earlier file lies beside the plug-in's data folder, not in it.
    std::filesystem::path legacyFile() const { return data.parent_path() / "scheduled.json"; }

    void writeLegacy(const std::string& tasks, const std::string& runs = "[]") {
        // Creating the data folder also creates its parent, where the file goes.
        std::filesystem::create_directories(data);
        legacy::write(legacyFile(), tasks, runs);
    }

    // A second start of the plug-in over the same host and files.
    void restart() {
        // The old scope is disposed of before a new one is made under the same name, so the new
        // store finds the values the first one stored.
        scope->dispose();
        store.reset();
        runners.clear();
        scope = host->makeScope("automations");
        start();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Automation& automation : store->list().peek()) out.push_back(automation.name);
        return out;
    }
};

TEST_F(Migration, TasksBecomeAutomationsWithTheirRunsOnceOnly) {
    // The run's thread "t1" must come out as the migrated run's one session.
    std::string runs = "[" + legacy::run(taskA, at("2025-12-01T09:30:00Z"), R"("thread":"t1",)") + "]";
    writeLegacy("[" + legacy::task(taskA, "Report on CI", legacy::daily) + "," +
                    legacy::task(taskB, "Tidy up", legacy::daily, R"("paused":true,)") + "]",
                runs);
    // A run file left under a migrated id is not read: the migrated runs stand.
    writeText(runFile(*UUID::fromString(taskA)), "[]");
    start();
    EXPECT_EQ(names(), (std::vector<std::string>{"Report on CI", "Tidy up"}));
    EXPECT_FALSE(store->list().peek()[1].enabled);
    UUID a = *UUID::fromString(taskA);
    ASSERT_EQ(store->runs().peek().at(a).size(), 1u);
    EXPECT_EQ(store->runs().peek().at(a)[0].sessions, (std::vector<std::string>{"t1"}));
    EXPECT_EQ(logged("migrate.scheduled"), (std::vector<std::string>{"2 tasks"}));
    EXPECT_EQ(scope->storage()->value<bool>("migratedScheduled"), true);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(data / "automations.json"); }));
    EXPECT_EQ(savedAutomations().size(), 2u);
    // The file held an empty list before, so waiting for equal records shows that the migrated
    // runs replaced it.
    ASSERT_TRUE(eventually([&] {
        return decodeRunList(base::parseJson(base::readTextFile(runFile(a)))).records == store->runs().peek().at(a);
    }));

    // Replaces the tasks with a new one: a second migration would add "New task" to the names or a
    // second line to the log, which spans both starts.
    writeLegacy("[" + legacy::task("1A2B3C00-0000-4000-8000-00000000000C", "New task", legacy::daily) + "]");
    restart();
    EXPECT_EQ(names(), (std::vector<std::string>{"Report on CI", "Tidy up"}));
    EXPECT_EQ(logged("migrate.scheduled").size(), 1u);
}

TEST_F(Migration, AFirstStartWithoutTheFileSetsTheMarkerForGood) {
    start();
    // Finding no file counts as migrated too, so a file that turns up later is ignored.
    EXPECT_EQ(scope->storage()->value<bool>("migratedScheduled"), true);
    EXPECT_TRUE(logged("migrate.scheduled").empty());
    writeLegacy("[" + legacy::task(taskA, "Late", legacy::daily) + "]");
    restart();
    EXPECT_TRUE(store->list().peek().empty());
}

TEST_F(Migration, TasksThatAreAutomationsAlreadyOrRepeatAnIdAreSkipped) {
    Automation existing = testing::automationOf({}, now(), "Already here");
    existing.id = *UUID::fromString(taskA);
    writeAutomations({existing});
    // Four tasks, counted from 0 in the log. Task 0 has the id of an existing automation and task
    // 2 repeats the id of task 1, so both are passed over without a "migrate.skipped" line. Task 3
    // has only an id and can't be read for want of instructions, which is logged. That leaves one
    // migrated task.
    writeLegacy("[" + legacy::task(taskA, "Old A", legacy::daily) + "," + legacy::task(taskB, "B", legacy::daily) + "," +
                legacy::task(taskB, "B again", legacy::daily) + R"(,{"id":")" + std::string(taskA) + R"("}])");
    start();
    EXPECT_EQ(names(), (std::vector<std::string>{"Already here", "B"}));
    EXPECT_EQ(logged("migrate.scheduled"), (std::vector<std::string>{"1 tasks"}));
    ASSERT_EQ(logged("migrate.skipped").size(), 1u);
    EXPECT_TRUE(logged("migrate.skipped")[0].starts_with("task 3: instructions")) << logged("migrate.skipped")[0];
}

TEST_F(Migration, WhenEveryTaskExistsTheFileIsStillWritten) {
    Automation existing = testing::automationOf({}, now(), "Already here");
    existing.id = *UUID::fromString(taskA);
    base::Json list = encode(std::vector<Automation>{existing});
    // Saved in the pretty layout on purpose: the store writes another one, so a rewrite shows in
    // the bytes even though the list itself doesn't change.
    writeText(data / "automations.json", *base::writeJson(list, {.layout = base::JsonLayout::pretty}));
    writeLegacy("[" + legacy::task(taskA, "Old A", legacy::daily) + "]");
    start();
    EXPECT_EQ(logged("migrate.scheduled"), (std::vector<std::string>{"0 tasks"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Already here"}));
    // Passes only once the store has written the file anew, with no task added.
    EXPECT_TRUE(eventually([&] { return base::readTextFile(data / "automations.json") == *base::writeJson(list); }));
}

}  // namespace
}  // namespace vexo::clockwork
