#pragma once

// The store on the fake host for one test: a manual-clock main loop, a home and a data folder in a
// scratch folder, a fixed zone and locale, scripted runners and a scripted feed poller, and
// helpers that write the store's files, read its log and move the clock.

#include "ModelBuilders.h"

#include "Model/RecordCoding.h"
#include "Store/AutomationStore.h"

#include "Kit/Notify.h"
#include "Kit/PluginScope.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include "UI/Services/Dialogs.h"

#include "Testing/FakeHost.h"
#include "Testing/FakePages.h"
#include "Testing/FakeProjects.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScratchFolder.h"

#include <filesystem>
#include <fstream>

namespace vexo::clockwork::testing {

// A runner that does what the test tells it: it records its start and ends when told.
class ScriptedRunner : public Runner {
public:
    explicit ScriptedRunner(RunnerRequest request, Date began) : request_(std::move(request)), began_(began) {}

    const Automation& automation() const override { return request_.automation; }
    Date began() const override { return began_; }
    bool running() const override { return !ended_; }
    bool failed() const override { return failed_; }
    void start(std::vector<UUID> triggers, std::map<UUID, std::string> payloads) override {
        triggers_ = std::move(triggers);
        payloads_ = std::move(payloads);
    }
    void cancel() override {
        if (!ended_) end(true, "Stopped");
    }
    Run record() const override {
        Run run = Run::make(id_, began_, request_.scheduled);
        run.ended = ended_;
        run.failed = failed_;
        run.steps = steps_;
        for (const Run::Step& step : steps_)
            if (step.session) run.sessions.push_back(*step.session);
        return run;
    }

    // Ends the run; a failure note fails one Agent step with it.
    void end(bool failed = false, std::optional<std::string> note = std::nullopt) {
        failed_ = failed;
        if (failed) steps_.push_back(step("Agent", Run::State::failed, note));
        ended_ = began_ + std::chrono::seconds(125);
        request_.finish(*this);
    }
    void addStep(Run::Step step) { steps_.push_back(std::move(step)); }
    Run::Step step(std::string name, Run::State state, std::optional<std::string> note = std::nullopt) const {
        return Run::Step{UUID::random(), std::move(name), "agent", state, began_, std::nullopt, std::move(note),
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }

    const RunnerRequest& request() const { return request_; }
    const std::vector<UUID>& triggers() const { return triggers_; }
    const std::map<UUID, std::string>& payloads() const { return payloads_; }

private:
    RunnerRequest request_;
    Date began_;
    UUID id_ = UUID::random();
    std::vector<UUID> triggers_;
    std::map<UUID, std::string> payloads_;
    std::optional<Date> ended_;
    bool failed_ = false;
    std::vector<Run::Step> steps_;
};

class ScriptedFeeds : public Feeds {
public:
    void prune(const std::set<UUID>& keeping) override { pruned.push_back(keeping); }
    std::vector<std::set<UUID>> pruned;
};

class StoreFixture : public ::testing::Test {
protected:
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    vexo::testing::ScopedEnvironment home{"HOME", scratch.path().string()};
    Place place{"UTC"};
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakePages> pages = std::make_shared<vexo::testing::FakePages>();
    std::filesystem::path data = scratch.path() / "share" / "VEXO" / "automations";
    std::shared_ptr<PluginScope> scope;
    std::vector<std::shared_ptr<ScriptedRunner>> runners;
    std::shared_ptr<ScriptedFeeds> feeds = std::make_shared<ScriptedFeeds>();
    std::shared_ptr<AutomationStore> store;

    StoreFixture() {
        host->dataFolders["automations"] = URL::fileURL(data.string());
        host->pagesService = pages;
        scope = host->makeScope("automations");
        Inbox::shared()->clear();
    }
    ~StoreFixture() override {
        scope->dispose();
        store.reset();
        ui::Dialogs::shared().withdrawAllForTesting();
        Inbox::shared()->clear();
    }

    AutomationStore::Makers makers() {
        return {[this](RunnerRequest request) {
                    auto runner = std::make_shared<ScriptedRunner>(std::move(request), loop.clock->wallNow());
                    runners.push_back(runner);
                    return runner;
                },
                [this](std::shared_ptr<PluginScope>, std::weak_ptr<AutomationStore>) { return feeds; }};
    }

    // Makes the store and lets its start-up tasks (the run files, the project list) finish.
    AutomationStore& start() {
        store = AutomationStore::make(scope, makers());
        settle();
        return *store;
    }

    // Runs the loop until the store's background reads have come back and what they posted ran.
    void settle() {
        loop.loop.runUntil([this] { return loop.loop.runUntilIdle() == 0 && !(store && store->isReading()); },
                           vexo::testing::kGiveUp);
    }

    Date now() const { return loop.clock->wallNow(); }
    void setNow(std::string_view iso) { loop.clock->setWall(at(iso)); }

    void writeAutomations(const std::vector<Automation>& automations) {
        std::filesystem::create_directories(data);
        base::writeFileAtomically(data / "automations.json", *base::writeJson(encode(automations)));
    }
    void writeText(const std::filesystem::path& file, std::string_view text) {
        std::filesystem::create_directories(file.parent_path());
        base::writeFileAtomically(file, text);
    }
    std::filesystem::path runFile(const UUID& id) const { return data / "runs" / (id.toString() + ".json"); }

    // Waits until the condition on the disk holds; the loop turns meanwhile.
    bool eventually(const std::function<bool()>& done) { return loop.loop.runUntil(done, vexo::testing::kGiveUp); }

    std::vector<Automation> savedAutomations() {
        std::string text = base::readTextFile(data / "automations.json");
        return decodeAutomationList(base::parseJson(text)).records;
    }

    // The messages logged under the event, in order.
    std::vector<std::string> logged(std::string_view event) const {
        std::vector<std::string> messages;
        for (const auto& line : host->logLines)
            if (line.event == event) messages.push_back(line.message);
        return messages;
    }

    // The notices of the inbox, newest first, as "id: title: body".
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        for (const Inbox::Item& item : Inbox::shared()->items()) texts.push_back(item.id + ": " + item.title + ": " + item.body);
        return texts;
    }
};

}  // namespace vexo::clockwork::testing
