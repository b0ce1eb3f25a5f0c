// Editing automations: importing documents (failures reported per file), exporting through a save
// panel, replacing after an edit, pausing and resuming, adding from the simple form, and removing
// with everything that belongs to an automation.

#include "tests/StoreFixture.h"

#include "Model/AutomationFile.h"
#include "Store/TabState.h"

#include "Testing/FakeWorkspace.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;

// Drives the store through one kind of edit per test and checks what it leaves behind: the list,
// the shown page, pending dialogs, log lines, files and started runs. Saved automations are
// written before start(), which loads them. The clock is a manual one, so schedules and delayed
// saves come due as a test advances the loop. Dialogs are answered by the test in the person's
// place, through the shared queue.
class Editing : public testing::StoreFixture {
protected:
    // Writes the automation in the form an export has, so the import tests read real documents;
    // the name matters because failures are reported under it.
    std::filesystem::path document(const std::string& name, const Automation& automation) {
        std::filesystem::path file = scratch.path() / name;
        base::writeFileAtomically(file, AutomationFile::of(automation).data());
        return file;
    }
    static std::vector<URL> urls(std::initializer_list<std::filesystem::path> files) {
        std::vector<URL> out;
        for (const auto& file : files) out.push_back(URL::fileURL(file.string()));
        return out;
    }
    // The dialog waiting for an answer, or nothing, which the tests use to show that none was
    // asked for.
    std::optional<ui::Dialogs::Pending> dialog() { return ui::Dialogs::shared().front(); }
};

TEST_F(Editing, ImportingAddsEachGoodFilePausedAndReportsTheOthers) {
    start();
    Automation sample = testing::automationOf({testing::hourly(0), testing::step(NodeKind::agent)}, now(), "Hourly");
    std::filesystem::path first = document("first.vexoautomation", sample);
    std::filesystem::path bad = scratch.path() / "second.vexoautomation";
    // Well-formed JSON with a foreign format name, so it is turned down for what it is and not as
    // unreadable data.
    writeText(bad, R"({"format":"something.else","version":1,"name":"x","nodes":[],"edges":[]})");
    std::filesystem::path third = document("third.vexoautomation", sample);

    // The bad file stands in the middle to show that a failure doesn't keep the files after it
    // from being imported.
    std::vector<std::string> failures = store->importFiles(urls({first, bad, third}));
    ASSERT_EQ(failures, (std::vector<std::string>{"second.vexoautomation: This isn't an automation file."}));
    const std::vector<Automation>& list = store->list().peek();
    ASSERT_EQ(list.size(), 2u);
    // Both documents hold the same automation, yet each import gets an id of its own, so they can
    // stand side by side. Being paused, neither runs before someone switches it on.
    for (const Automation& added : list) {
        EXPECT_FALSE(added.enabled);
        EXPECT_NE(added.id, sample.id);
    }
    EXPECT_EQ(pages->current(), AutomationStore::pageID);
    // After several imports the page shows the last one added.
    EXPECT_EQ(pages->route(), "automation/" + list[1].id.toString());
    EXPECT_EQ(logged("import.failed").size(), 1u);
    EXPECT_TRUE(logged("import")[0].ends_with(" Hourly, 2 steps"));

    // importFiles() only returns the failures; it is report() that puts them in an alert.
    store->report(failures);
    std::optional<ui::Dialogs::Pending> alert = dialog();
    ASSERT_TRUE(alert);
    EXPECT_EQ(std::get<ui::Alert>(alert->request).message, "Couldn't import that automation");
    EXPECT_EQ(std::get<ui::Alert>(alert->request).informative, failures[0]);
}

TEST_F(Editing, FilesThatFailAddAndOpenNothingAndLargeOnesAreNotRead) {
    start();
    std::filesystem::path big = scratch.path() / "big.vexoautomation";
    {
        std::ofstream out(big);
        // One byte over the limit: 16,777,217 against 16,777,216. Blanks alone would fail as JSON
        // too, so the message about size shows that this check comes first. The inner scope closes
        // the stream, which puts all bytes on disk before the import.
        out << std::string(16 * 1024 * 1024 + 1, ' ');
    }
    std::filesystem::path notJSON = scratch.path() / "notes.vexoautomation";
    writeText(notJSON, "hello");
    std::filesystem::path missing = scratch.path() / "missing.vexoautomation";
    // Three different causes, reported in the order the files were given.
    std::vector<std::string> failures = store->importFiles(urls({big, notJSON, missing}));
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "big.vexoautomation: The file is larger than 16 MiB.",
                            "notes.vexoautomation: The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                            "missing.vexoautomation: The file \u201cmissing.vexoautomation\u201d couldn\u2019t be opened."}));
    EXPECT_TRUE(store->list().peek().empty());
    EXPECT_EQ(pages->current(), PagesID::stage);
    // With no failures to tell, no alert appears.
    store->report({});
    EXPECT_FALSE(dialog());
}

TEST_F(Editing, ExportingWritesTheDocumentWhereThePersonChose) {
    Automation unnamed = testing::automationOf({testing::hourly(0)}, now(), "");
    Automation named = testing::automationOf({testing::hourly(5)}, now(), "Morning report");
    writeAutomations({unnamed, named});
    start();
    store->exportAutomation(unnamed.id);
    std::optional<ui::Dialogs::Pending> panel = dialog();
    ASSERT_TRUE(panel);
    EXPECT_EQ(std::get<ui::SavePanel>(panel->request).nameFieldValue, "Automation.vexoautomation");
    // Cancelling ends the export: nothing is logged as exported.
    ASSERT_TRUE(ui::Dialogs::shared().cancel(panel->id));
    EXPECT_TRUE(logged("export").empty());

    store->exportAutomation(named.id);
    panel = dialog();
    ASSERT_TRUE(panel);
    EXPECT_EQ(std::get<ui::SavePanel>(panel->request).nameFieldValue, "Morning report.vexoautomation");
    std::filesystem::path chosen = scratch.path() / "Morning report.vexoautomation";
    ASSERT_TRUE(ui::Dialogs::shared().chooseSave(panel->id, chosen));
    // Reads the file back through the import side, so the check covers that an exported document
    // can be opened again.
    AutomationFile read = AutomationFile::read(base::readFile(chosen));
    EXPECT_EQ(read.nodes, named.nodes);
    EXPECT_EQ(logged("export"), (std::vector<std::string>{named.id.toString()}));
    // An id that isn't in the list asks for no file at all.
    store->exportAutomation(UUID::random());
    EXPECT_FALSE(dialog());
}

TEST_F(Editing, AnUnchangedAutomationSavesNothing) {
    Automation automation = testing::automationOf({testing::hourly(0)}, now());
    writeAutomations({automation});
    start();
    // With the file gone after loading, any save would bring it back, so its absence below proves
    // that none happened.
    std::filesystem::remove(data / "automations.json");
    store->update(automation);
    // Gives a delayed save the time to come due before looking for the file.
    loop.loop.advance(1s);
    EXPECT_FALSE(std::filesystem::exists(data / "automations.json"));
    store->setEnabled(UUID::random(), false);
    loop.loop.advance(1s);
    EXPECT_FALSE(std::filesystem::exists(data / "automations.json"));
}

TEST_F(Editing, OnlyTriggerAndSwitchChangesMoveSettledAndTheSchedule) {
    setNow("2026-01-12T09:30:00Z");
    Automation automation = testing::automationOf({testing::hourly(0), testing::step(NodeKind::agent)},
                                                  at("2026-01-12T09:30:00Z"));
    writeAutomations({automation});
    start();
    // The clock is now at 09:40. The schedule is for minute 0, so nothing has come due since
    // 09:30.
    loop.loop.advance(10min);

    // A new position and a new prompt leave the trigger's timing alone, so `settled` stays at
    // 09:30 although the clock has moved on.
    Automation moved = automation;
    moved.nodes[0].setPosition({300, 300});
    moved.nodes[1].values.insert_or_assign("prompt", NodeValue::text("typed"));
    store->update(moved);
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T09:30:00Z"));

    Automation retimed = moved;
    // Moving the minute to 45 changes the trigger, so `settled` jumps to the present, 09:40, and
    // the next run is due at 09:45.
    retimed.nodes[0].values.insert_or_assign("at", NodeValue::number(45));
    store->update(retimed);
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T09:40:00Z"));
    // Stops one second short, at 09:44:59, to pin the run to the exact minute.
    loop.loop.advance(5min - 1s);
    EXPECT_TRUE(runners.empty());
    loop.loop.advance(1s);
    EXPECT_EQ(runners.size(), 1u);  // 09:45, the new minute
    runners[0]->end();

    store->setEnabled(automation.id, false);
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T09:45:00Z"));
    // Taken from the store, not from `retimed`, so that it carries the switched-off state;
    // updating with the older copy would switch the automation on again.
    Automation paused = *store->automation(automation.id);
    paused.nodes[0].values.insert_or_assign("at", NodeValue::number(50));
    store->update(paused);
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T09:45:00Z"));
    // Passes 09:50 and 10:50, both matching the new minute, and neither starts a run while the
    // automation is off.
    loop.loop.advance(2h);
    EXPECT_EQ(runners.size(), 1u);
    // Switching on moves `settled` to 11:45, so the two times missed while off are not made up
    // for. The next run is the one at 11:50, five minutes on.
    store->setEnabled(automation.id, true);
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T11:45:00Z"));
    loop.loop.advance(5min);
    EXPECT_EQ(runners.size(), 2u);
}

TEST_F(Editing, AddingFromTheFormNamesSchedulesAndLogsIt) {
    setNow("2026-01-12T08:00:00Z");
    start();
    SimpleAutomation form = SimpleAutomation::make(now());
    form.instructions = "Summarise the inbox";
    form.folder = "/work/app";
    Automation added = store->add(form, Automation::Notify::all);
    // The form has no name field filled in here; the name comes from the instructions.
    EXPECT_EQ(added.name, "Summarise the inbox");
    EXPECT_EQ(added.notify, Automation::Notify::all);
    EXPECT_EQ(store->list().peek(), std::vector<Automation>{added});
    // The form's schedule when left alone is daily at nine. The time is written with a narrow
    // no-break space before AM, which a plain space in the expected text would not match.
    EXPECT_EQ(logged("add.simple"), (std::vector<std::string>{added.id.toString() + " Daily at 9:00\u202fAM"}));
    // From 08:00 to 09:00, the first time the new schedule is due, which shows that adding also
    // schedules.
    loop.loop.advance(1h);
    EXPECT_EQ(runners.size(), 1u);
}

TEST_F(Editing, RemovingTakesItsTabsRunsCursorsAndSelectionAlong) {
    Node kept = testing::step(NodeKind::feed);
    Automation other = testing::automationOf({kept}, now(), "Other");
    Automation doomed = testing::automationOf({testing::step(NodeKind::manual), testing::step(NodeKind::feed)}, now(), "Doomed");
    writeAutomations({other, doomed});
    start();
    store->run(doomed.id);
    runners.back()->end();
    // The run file is written some time after the run ends. It has to exist first, or its absence
    // at the end would prove nothing.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(runFile(doomed.id)); }));
    store->setFocus(doomed.id, doomed.nodes[0].id);
    pages->show(std::string(AutomationStore::pageID));
    store->select(doomed.id);

    // Puts an open tab with the given saved state into the fake workspace and returns its id.
    auto tab = [&](std::optional<Data> state) {
        OpenTab open{TabInfo{UUID::random(), std::string(AutomationStore::tabType), "t"}, std::move(state)};
        host->fakeWorkspace->tabs.push_back(open);
        return open.info.id;
    };
    UUID first = tab(TabState{doomed.id}.data());
    UUID second = tab(TabState{doomed.id}.data());
    // This tab, of another automation, and the next one, whose state can't be decoded, must both
    // stay open.
    tab(TabState{other.id}.data());
    std::string broken = "{";
    tab(Data(broken.begin(), broken.end()));

    store->remove(doomed.id);
    EXPECT_EQ(host->fakeWorkspace->closedTabs, (std::vector<UUID>{first, second}));
    EXPECT_EQ(store->list().peek(), std::vector<Automation>{other});
    EXPECT_FALSE(store->selected().peek());
    EXPECT_FALSE(store->shown().peek());
    EXPECT_FALSE(pages->title(std::string(AutomationStore::pageID)));
    EXPECT_TRUE(store->focus().peek().empty());
    EXPECT_FALSE(store->runs().peek().contains(doomed.id));
    // The feeds are told which steps to keep, not which to drop: the set holds the other
    // automation's feed step, and the removed one's is left out.
    ASSERT_EQ(feeds->pruned.size(), 1u);
    EXPECT_EQ(feeds->pruned[0], std::set<UUID>{kept.id});
    EXPECT_EQ(logged("remove"), (std::vector<std::string>{doomed.id.toString()}));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(runFile(doomed.id)); }));
    // Only the automation's own run file goes; the folder that holds the runs stays.
    EXPECT_TRUE(std::filesystem::is_directory(data / "runs"));
}

}  // namespace
}  // namespace vexo::clockwork
