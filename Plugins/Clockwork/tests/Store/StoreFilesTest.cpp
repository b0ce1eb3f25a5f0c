// The store's files and what it follows of the host: damaged files read record by record and kept
// aside, the debounced save, writes landing newest last, run files read after start, and the
// project folders, focused project and agents.

#include "tests/StoreFixture.h"

#include "Store/FileWriter.h"

#include "Testing/FakeProjects.h"
#include "Testing/FakeSessions.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;

// Each case sets up files or host state, lets start() build the store and run it until its reads
// are done, then checks both memory and disk. What the host offers, such as folders, settings,
// services and agents, is put in place before start(), while later changes go through the fakes.
// Timers move only with the manual clock, but disk work finishes in real time, so results on disk
// are mostly awaited with eventually(). One case drives FileWriter alone, without store or
// fixture, to pin the order of writes the store's files depend on.
class StoreFiles : public testing::StoreFixture {
protected:
    // These initialisers may call now() because the base fixture, with its clock, is built first.
    // The automations reach the store only when a test writes or adds them.
    Automation first = testing::automationOf({testing::step(NodeKind::manual)}, now(), "First");
    Automation second = testing::automationOf({testing::step(NodeKind::manual)}, now(), "Second");

    // The folder must exist, or the iterator throws. Iteration order is unspecified, so callers
    // count the matches or take the first where just one is expected.
    std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& folder, std::string_view prefix) {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
        return found;
    }
    std::string text(const std::vector<Automation>& automations) { return *base::writeJson(encode(automations)); }
    // The end is set one minute after the start, so the record reads as a finished run.
    RunRecord runAt(Date date) {
        RunRecord run = RunRecord::make(std::nullopt, date, true);
        run.ended = date + 1min;
        return run;
    }
};

TEST_F(StoreFiles, OneBadRecordCostsThatRecordAndTheFileIsKeptAside) {
    std::string good = text({first, second});
    // The search finds the "},{" between the two automations, and adding 2 steps past "},", so the
    // broken record goes in at index 1. This relies on "id" being the first key and on each
    // automation having a single step, as a second step could match earlier.
    std::string damaged = good.substr(0, good.find("},{\"id\"") + 2) + R"({"id":"broken"},)" + good.substr(good.find("},{\"id\"") + 2);
    writeText(data / "automations.json", damaged);
    start();
    EXPECT_EQ(store->list().peek(), (std::vector<Automation>{first, second}));
    ASSERT_EQ(logged("load.failed").size(), 1u);
    // The message gives the zero-based position in the array and then the field that failed, which
    // lets someone find the record in the kept copy.
    EXPECT_TRUE(logged("load.failed")[0].starts_with("index 1: id: ")) << logged("load.failed")[0];
    ASSERT_TRUE(eventually([&] { return asideFiles(data, "automations.json.damaged-").size() == 1; }));
    EXPECT_EQ(base::readTextFile(asideFiles(data, "automations.json.damaged-")[0]), damaged);
    store->flush();
    // Nothing was edited, yet the flush leaves exactly the two good records, byte for byte as the
    // encoder writes them.
    ASSERT_TRUE(eventually([&] { return base::readTextFile(data / "automations.json") == good; }));
}

TEST_F(StoreFiles, AFileThatIsNoJSONStartsEmptyAndIsKeptAside) {
    // The text breaks off after a key, so there is no array to go through and not even one record
    // can be recovered.
    writeText(data / "automations.json", "[{\"id\":");
    start();
    EXPECT_TRUE(store->list().peek().empty());
    EXPECT_EQ(logged("load.failed").size(), 1u);
    ASSERT_TRUE(eventually([&] { return asideFiles(data, "automations.json.damaged-").size() == 1; }));
}

TEST_F(StoreFiles, AMissingFileStartsEmptySilently) {
    start();
    EXPECT_TRUE(store->list().peek().empty());
    EXPECT_TRUE(logged("load.failed").empty());
}

TEST_F(StoreFiles, WithoutADataFolderEverythingStaysInMemory) {
    // This undoes the folder the fixture's constructor registered, and it has to happen before
    // start() makes the store.
    host->dataFolders.clear();
    start();
    store->add(AutomationFile::of(first));
    store->flush();
    store->saveRuns(first.id, std::vector<RunRecord>{runAt(now())});
    scope->dispose();
    EXPECT_EQ(store->list().peek().size(), 1u);
    // Checking the topmost folder of the data path shows that not even an empty directory was made
    // by the add, the flush, the saved runs or the disposal.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "share"));
    EXPECT_EQ(scope->storage()->value<bool>("migratedScheduled"), true);
}

TEST_F(StoreFiles, ABurstOfChangesIsWrittenOnceHalfASecondAfterTheLast) {
    start();
    // The last add comes at 360 ms and the loop ends at 400 ms, so the save is due at 860 ms. A
    // delay counted from the first add would already fire at 500 ms.
    for (int i = 0; i < 10; ++i) {
        store->add(AutomationFile::of(first));
        loop.loop.advance(40ms);
    }
    loop.loop.advance(459ms);  // 499 ms after the last
    EXPECT_FALSE(std::filesystem::exists(data / "automations.json"));
    loop.loop.advance(1ms);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(data / "automations.json"); }));
    // Adding the same automation ten times gives ten entries, so add() does not merge by content.
    EXPECT_EQ(savedAutomations().size(), 10u);
    // With the file gone, a second save would show itself by creating it again.
    std::filesystem::remove(data / "automations.json");
    loop.loop.advance(5s);
    settle();
    EXPECT_FALSE(std::filesystem::exists(data / "automations.json"));

    // A flush writes at once and drops the pending save.
    store->add(AutomationFile::of(first));
    store->flush();
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(data / "automations.json"); }));
    std::filesystem::remove(data / "automations.json");
    // The add's own save would have been due after 500 ms, so a timer left running by the flush
    // would bring the file back within this time.
    loop.loop.advance(5s);
    settle();
    EXPECT_FALSE(std::filesystem::exists(data / "automations.json"));
}

TEST_F(StoreFiles, DisposingWritesTheLastStateBeforeItReturns) {
    start();
    store->add(AutomationFile::of(first));
    // The clock has not moved, so the debounced save is still waiting. The file is read straight
    // afterwards without eventually(), which requires the disposal to finish the write itself. The
    // fixture's destructor disposes the scope once more, so a second call must do no harm.
    scope->dispose();
    EXPECT_EQ(savedAutomations().size(), 1u);
}

TEST_F(StoreFiles, AWriteThatFailsIsLogged) {
    // A folder that is not empty stands at the file's own path, so the file cannot be put there.
    std::filesystem::create_directories(data / "automations.json" / "in the way");
    start();
    store->add(AutomationFile::of(first));
    store->flush();
    ASSERT_TRUE(eventually([&] { return !logged("save.failed").empty(); }));
    EXPECT_NE(logged("save.failed")[0].find("automations.json"), std::string::npos) << logged("save.failed")[0];
}

TEST(FileWriter, WritesLandNewestLastAndAWriteMadeNowIsNotUndone) {
    vexo::testing::ScratchFolder folder;
    // The "nested" folder is never created here, so the writer has to make missing parents.
    std::filesystem::path file = folder.path() / "nested" / "file.json";
    std::filesystem::path gone = folder.path() / "gone.json";
    // Repeating the sequence gives a wrong ordering between queued and immediate writes more
    // chances to show.
    for (int round = 0; round < 20; ++round) {
        {
            FileWriter writer(rt::Poster(), {});
            // Queues the single letters "a" to "t". If one of them landed after the writeNow()
            // below, the file would hold that letter instead of "Z".
            for (int i = 0; i < 20; ++i) writer.write(file, Data{static_cast<std::uint8_t>('a' + i % 26)});
            writer.writeNow(file, Data{'Z'});
            writer.write(gone, Data{'x'});
            writer.remove(gone);
        }
        // The writer's block has just closed, so its destructor must have carried out everything
        // still queued before these checks.
        EXPECT_EQ(base::readTextFile(file), "Z") << round;
        EXPECT_FALSE(std::filesystem::exists(gone)) << round;
    }
    {
        FileWriter writer(rt::Poster(), {});
        // The opposite order: the file is already absent, so the removal must cope with that and
        // must not take away the write queued after it.
        writer.remove(gone);
        writer.write(gone, Data{'y'});
    }
    EXPECT_EQ(base::readTextFile(gone), "y");
}

TEST_F(StoreFiles, RunFilesAreReadRecordByRecordAfterStart) {
    std::filesystem::create_directories(data / "runs");
    RunRecord good = runAt(at("2026-01-01T00:00:00Z"));
    std::string runs = *base::writeJson(encode(std::vector<RunRecord>{good, good}));
    // The same record stands on both sides of the cut, so the test also shows that equal runs are
    // both kept.
    std::size_t cut = runs.find("},{\"id\"") + 2;
    writeText(runFile(first.id), runs.substr(0, cut) + R"({"id":"x"},)" + runs.substr(cut));
    writeText(runFile(second.id), "not json");
    writeAutomations({first, second});
    start();
    ASSERT_TRUE(eventually([&] { return store->runs().peek().contains(first.id); }));
    EXPECT_EQ(store->runs().peek().at(first.id), (std::vector<RunRecord>{good, good}));
    // An unreadable file leaves no entry at all, not an empty list.
    EXPECT_FALSE(store->runs().peek().contains(second.id));
    std::vector<std::string> failed = logged("load.failed");
    // start() returns only once the store has stopped reading, so the second file's failure is
    // already logged. The messages follow the order of the automations: "run 1" names one bad
    // record, "runs" a whole file.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with(first.id.toString() + " run 1: ")) << failed[0];
    EXPECT_TRUE(failed[1].starts_with(second.id.toString() + " runs: ")) << failed[1];
    EXPECT_EQ(asideFiles(data / "runs", first.id.toString() + ".json.damaged-").size(), 1u);
    EXPECT_EQ(asideFiles(data / "runs", second.id.toString() + ".json.damaged-").size(), 1u);
}

TEST_F(StoreFiles, ARunRecordedBeforeItsFileWasReadJoinsTheFilesRuns) {
    std::vector<RunRecord> old;
    // Hourly runs from 00:00 to 19:00, twenty in all, which is as many as the store keeps for one
    // automation.
    for (int i = 0; i < 20; ++i) old.push_back(runAt(at("2025-12-01T00:00:00Z") + std::chrono::hours(i)));
    writeText(runFile(first.id), *base::writeJson(encode(old)));
    writeAutomations({first});
    // start() is avoided because its settle() would read the run file before the run below has
    // ended.
    store = AutomationStore::make(scope, makers());  // the run files are read on a later turn
    store->run(first.id);
    runners.back()->end();
    settle();
    ASSERT_TRUE(eventually([&] { return store->runs().peek().at(first.id).size() == 20; }));
    const std::vector<RunRecord>& merged = store->runs().peek().at(first.id);
    // Twenty runs from the file and the new one make 21, so the oldest, old[0], is dropped and the
    // new run comes last.
    EXPECT_EQ(merged.front(), old[1]);
    EXPECT_EQ(merged.back().date, now());
    ASSERT_TRUE(eventually([&] {
        return decodeRunList(base::parseJson(base::readTextFile(runFile(first.id)))).records == merged;
    }));
}

TEST_F(StoreFiles, SavingNoRunsRemovesTheRunFileAndKeepsTheFolder) {
    writeText(runFile(first.id), *base::writeJson(encode(std::vector<RunRecord>{runAt(now())})));
    writeAutomations({first});
    start();
    // An empty list deletes the file instead of writing an empty array.
    store->saveRuns(first.id, std::vector<RunRecord>{});
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(runFile(first.id)); }));
    EXPECT_TRUE(std::filesystem::is_directory(data / "runs"));
}

TEST_F(StoreFiles, ProjectFoldersComeFromTheRootsInTheSetting) {
    // Splitting at the commas gives five parts. Spaces and tabs are trimmed and the three blank
    // parts dropped, which leaves two roots with "~" still unexpanded.
    host->settings[{"automations", "projectFolders"}] = SettingValue::string(" \t~/code ,,/nowhere, ,");
    EXPECT_EQ(AutomationStore::projectRoots(*scope), (std::vector<std::string>{"~/code", "/nowhere"}));
    for (const char* name : {"web", ".hidden", "api"}) std::filesystem::create_directories(scratch.path() / "code" / name);
    writeText(scratch.path() / "code" / "notes.txt", "x");
    start();
    ASSERT_TRUE(eventually([&] { return !store->projects().peek().empty(); }));
    std::string code = scratch.path().string() + "/code/";
    // "~" resolves to the scratch folder because the fixture sets HOME. The hidden folder, the
    // plain file and the missing root add nothing, and the names come out sorted although "web"
    // was made first.
    EXPECT_EQ(store->projects().peek(), (std::vector<std::string>{code + "api", code + "web"}));

    std::filesystem::create_directories(scratch.path() / "more" / "app");
    host->changeSetting("automations", "projectFolders", SettingValue::string("~/more"));
    // The old list had two entries, so a size of one can only come from the new setting.
    ASSERT_TRUE(eventually([&] { return store->projects().peek().size() == 1; }));
    EXPECT_EQ(store->projects().peek()[0], scratch.path().string() + "/more/app");
    host->changeSetting("automations", "projectFolders", std::nullopt);
    ASSERT_TRUE(eventually([&] { return store->projects().peek().empty(); }));
}

TEST_F(StoreFiles, TheEnteredProjectFollowsTheHostsFocus) {
    auto projects = std::make_shared<vexo::testing::FakeProjects>();
    projects->projects = {Project{"/work/app"}};
    projects->focusedFolder = "/work/app";
    host->projectsService = projects;
    start();
    EXPECT_EQ(store->entered().peek(), "/work/app");
    EXPECT_EQ(store->enteredName(), "app");
    store->setAllProjects(true);
    EXPECT_FALSE(store->scopedProject());
    // A notice with the focus unchanged must leave the all-projects choice alone; only moving to a
    // different folder, as below, resets it.
    projects->changed();
    EXPECT_TRUE(store->allProjects().peek());
    // This folder is not in the service's project list, yet it is entered all the same and named
    // after its last path component.
    projects->focusedFolder = "/elsewhere/tool";
    projects->changed();
    EXPECT_EQ(store->entered().peek(), "/elsewhere/tool");
    EXPECT_FALSE(store->allProjects().peek());
    EXPECT_EQ(store->scopedProject(), "/elsewhere/tool");
    EXPECT_EQ(store->enteredName(), "tool");
}

TEST_F(StoreFiles, FolderStepsTellWhichProjectAnAutomationWorksIn) {
    start();
    Automation automation = testing::automationOf(
        {testing::step(NodeKind::agent), testing::step(NodeKind::folder, {{"path", NodeValue::text("/Work/App/src")}})}, now());
    // Matching ignores case and accepts a subfolder: "/Work/App/src" lies in "/work/app". It
    // compares whole components, so "/work/ap" fails although it is a textual prefix.
    EXPECT_TRUE(store->works(automation, "/work/app"));
    EXPECT_FALSE(store->works(automation, "/work/ap"));
    EXPECT_FALSE(store->works(testing::automationOf({}, now()), "/work/app"));
}

TEST_F(StoreFiles, TheSameAgentsAgainTellNobody) {
    host->fakeSessions->agentList = {AgentInfo{"claude", "Claude Code"}};
    start();
    EXPECT_EQ(store->agents().peek(), host->fakeSessions->agentList);
    // A view that read the agents is told of changes, as the view layer would be.
    struct View : rt::ReadTracker {
        std::vector<Off> observing;
        int told = 0;
        void didRead(rt::ObservableBase& read) override { observing.push_back(read.onChange([this] { ++told; })); }
    } view;
    {
        // While this scope is open, get() reports the read to the view, whose didRead() subscribes
        // to later changes.
        rt::TrackReads reading(view);
        store->agents().get();
    }
    host->fakeSessions->setAgents({AgentInfo{"claude", "Claude Code"}});
    // The count is checked without turning the loop, so observers are told during setAgents()
    // itself, and an equal list must not reach them.
    EXPECT_EQ(view.told, 0);
    host->fakeSessions->setAgents({AgentInfo{"claude", "Claude Code"}, AgentInfo{"codex", "Codex"}});
    EXPECT_EQ(view.told, 1);
}

}  // namespace
}  // namespace vexo::clockwork
