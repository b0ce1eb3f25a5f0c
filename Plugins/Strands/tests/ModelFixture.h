#pragma once

// A threads model on a fake host over a temporary Claude Code home, with a main loop on a manual
// clock. Scans run on real threads; `settle()` waits for them, `pump()` also lets time pass so
// folder watches and debounces deliver.

#include "ThreadsModel.h"

#include "ClaudeHome.h"

#include "Testing/FakeHost.h"
#include "Testing/FakeProjects.h"
#include "Testing/FakeSessions.h"
#include "Testing/FakeThreads.h"
#include "Testing/StoringHost.h"

#include "UI/Services/Dialogs.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScratchFolder.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vexo::strands::testing {

using namespace std::chrono_literals;

struct ModelFixture {
    // Where the host keeps the model's stored values: in memory, saved as they are stored, or in
    // the host's files, written off the main thread as the application writes them.
    enum class Storage { inMemory, files };

    vexo::testing::FakeHost::Fixture loop;
    ClaudeHome home;
    vexo::testing::ScratchFolder storageFolder;
    std::shared_ptr<vexo::testing::FakeHost> host;
    std::shared_ptr<vexo::testing::FakeSessions> sessions;
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<ThreadsModel> model;

    ~ModelFixture() { ui::Dialogs::shared().withdrawAllForTesting(); }

    explicit ModelFixture(Storage storage = Storage::inMemory)
        : host(storage == Storage::files
                   ? std::make_shared<vexo::testing::StoringHost>(storageFolder.path() / "Storage", loop.loop)
                   : vexo::testing::FakeHost::make()) {
        sessions = host->fakeSessions;
        host->projectsService = projects;
        host->threadsService = threads;
        sessions->showAnswer = false;
    }

    // The list the model published last.
    const std::vector<ThreadSummary>& published() const { return threads->publications.back().threads; }

    Date now() const { return loop.clock->wallNow(); }

    // Makes the model (its tools and moves registered) without starting it.
    ThreadsModel& make(std::optional<Data> handedOff = std::nullopt) {
        scope = host->makeScope("strands", std::move(handedOff));
        model = ThreadsModel::make(scope, home.path());
        model->registerTools(*scope);
        model->registerMoves(*scope);
        return *model;
    }
    ThreadsModel& started() {
        if (!model) make();
        model->start();
        settle();
        return *model;
    }

    // Runs the loop until no scan is running (a scheduled one waits for the clock).
    void settle() {
        loop.loop.runUntilIdle();
        loop.loop.runUntil([&] { return !model->source()->isScanningForTesting(); }, vexo::testing::kGiveUp);
        loop.loop.runUntilIdle();
    }
    // Lets time pass in steps until `done` holds (watches and debounces deliver on the clock).
    bool pump(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            loop.loop.runUntil(done, 10ms);
            if (done()) break;
            // A scan under way takes real time, not clock time: let it end before the clock moves.
            settle();
            if (!done()) loop.loop.advance(250ms);
        }
        return done();
    }
    // Moves the clock past a debounce and waits for the scan it starts.
    void advanceAndSettle(std::chrono::milliseconds by) {
        loop.loop.advance(by);
        settle();
    }

    // Calls a registered MCP tool and runs it to its end.
    std::string call(const std::string& tool, std::map<std::string, JSONValue> arguments,
                     SessionID caller = SessionID("caller")) {
        const auto* registration = host->registration("strands." + tool);
        if (!registration) throw std::runtime_error("no tool " + tool);
        auto run = registration->contribution.as<Contribution::MCPTool>()->run;
        auto callValue = std::make_shared<MCPCall>(std::move(caller), std::move(arguments), std::nullopt);
        return rt::runToCompletionForTesting(loop.loop, run(callValue));
    }
    // A tool call left running on the loop, for calls that wait on the clock.
    struct Running {
        bool done = false;
        std::string result;
        std::string error;
    };
    std::shared_ptr<Running> start(const std::string& tool, std::map<std::string, JSONValue> arguments,
                                   SessionID caller = SessionID("caller")) {
        auto run = host->registration("strands." + tool)->contribution.as<Contribution::MCPTool>()->run;
        auto state = std::make_shared<Running>();
        auto body = [](std::function<rt::Task<std::string>(std::shared_ptr<MCPCall>)> run, std::shared_ptr<MCPCall> call,
                       std::shared_ptr<Running> state) -> rt::Task<void> {
            try {
                rt::Task<std::string> running = run(call);
                state->result = co_await std::move(running);
            } catch (const MCPToolError& error) {
                state->error = error.description();
            }
            state->done = true;
        };
        rt::spawn(loop.loop, body(run, std::make_shared<MCPCall>(std::move(caller), std::move(arguments), std::nullopt),
                                  state));
        loop.loop.runUntilIdle();
        return state;
    }

    // The tool's error text, or "(no error)".
    std::string failure(const std::string& tool, std::map<std::string, JSONValue> arguments,
                        SessionID caller = SessionID("caller")) {
        try {
            call(tool, std::move(arguments), std::move(caller));
        } catch (const MCPToolError& error) {
            return error.description();
        }
        return "(no error)";
    }
};

}  // namespace vexo::strands::testing
