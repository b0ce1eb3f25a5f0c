#pragma once

// The store on the fake host with the views' loop bound to its manual clock and a focused-project
// service, plus builders of simple and advanced automations and of run records.

#include "StoreFixture.h"

#include "Model/SimpleAutomation.h"

#include "UI/Driver.h"
#include "UI/ViewLoop.h"

#include "Testing/FakeProjects.h"

namespace vexo::clockwork::testing {

class ViewFixture : public StoreFixture {
protected:
    ui::ViewLoopBinding viewLoop{loop.loop};
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();

    ViewFixture() {
        host->projectsService = projects;
        setNow("2026-01-12T08:00:00Z");  // a Monday
    }

    // A simple automation made through the store, as the form makes it.
    Automation simple(std::string instructions, SimpleAutomation::Repeat repeats = SimpleAutomation::Repeat::daily,
                      std::int64_t minute = 540) {
        SimpleAutomation form = SimpleAutomation::make(now());
        form.instructions = std::move(instructions);
        form.repeats = repeats;
        form.minute = minute;
        form.folder = (scratch.path() / "work").string();
        return store->add(form, Automation::Notify::important);
    }

    // An automation of the steps given, added as the store imports one.
    Automation advanced(std::vector<Node> nodes, std::string name = "Advanced") {
        Automation made = automationOf(std::move(nodes), now(), std::move(name));
        Automation added = store->add(AutomationFile::of(made));
        store->setEnabled(added.id, true);
        return *store->automation(added.id);
    }

    // A finished run of the automation, stored as the store stores one.
    RunRecord storedRun(std::string_view iso, bool failed = false, bool scheduled = true) {
        RunRecord run = RunRecord::make(std::nullopt, at(iso), scheduled);
        run.ended = run.date + std::chrono::seconds(75);
        run.failed = failed;
        return run;
    }

    void rename(const UUID& id, std::string name) {
        Automation renamed = *store->automation(id);
        renamed.name = std::move(name);
        store->update(renamed);
    }

    void storeRuns(const UUID& automation, std::vector<RunRecord> runs) { store->replaceRunsForTesting(automation, std::move(runs)); }

    ScriptedRunner& running(const UUID& automation) {
        EXPECT_TRUE(store->run(automation));
        return *runners.back();
    }
};

}  // namespace vexo::clockwork::testing
