#pragma once

// One run of a graph built by the test, on the fake host with a manual-clock main loop, a scratch
// home folder and the runner's limits: steps and wires are added by kind and port, the run is
// started from its triggers, and helpers read each step's state and note and the host's log.

#include "ModelBuilders.h"

#include "Runner/RunEngine.h"

#include "Kit/Notify.h"
#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/GiveUp.h"

#include <chrono>
#include <filesystem>

namespace vexo::clockwork::testing {

class RunnerFixture : public ::testing::Test {
protected:
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::filesystem::path homeFolder = scratch.folder("home");
    vexo::testing::ScopedEnvironment home{"HOME", homeFolder.string()};
    vexo::testing::ScopedEnvironment claudeHome{"CLAUDE_CONFIG_DIR", std::nullopt};
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("automations");
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    RunLimits limits;
    int finished = 0;
    int revealed = 0;
    std::shared_ptr<RunEngine> runner;

    RunnerFixture() { Inbox::shared()->clear(); }
    ~RunnerFixture() override {
        runner.reset();
        scope->dispose();
        Inbox::shared()->clear();
    }

    UUID add(NodeKind kind, NodeValues values = {}, std::optional<std::string> title = std::nullopt) {
        Node node = step(kind, std::move(values));
        node.title = std::move(title);
        nodes.push_back(node);
        return node.id;
    }
    void wire(const UUID& from, std::string fromPort, const UUID& to, std::string toPort) {
        edges.push_back(Edge{{from, std::move(fromPort)}, {to, std::move(toPort)}});
    }
    static NodeValue text(std::string value) { return NodeValue::text(std::move(value)); }

    RunEngine& run(std::vector<UUID> triggers, std::map<UUID, std::string> payloads = {}, std::string name = "Nightly") {
        RunnerRequest request{Automation::make(std::move(name), nodes, edges, loop.clock->wallNow()), false, scope,
                              [this] { ++revealed; }, [this](Runner&) { ++finished; }};
        runner = RunEngine::make(std::move(request), limits);
        runner->start(std::move(triggers), std::move(payloads));
        return *runner;
    }

    // Runs the loop until the run has ended, waiting (real time, at most 20 s) for processes.
    bool ends() {
        return loop.loop.runUntil([this] { return runner && !runner->running(); }, vexo::testing::kGiveUp);
    }

    std::optional<RunEngine::State> state(const UUID& step) const {
        auto found = runner->states().peek().find(step);
        if (found == runner->states().peek().end()) return std::nullopt;
        return found->second;
    }
    std::string note(const UUID& step) const {
        auto found = runner->notes().peek().find(step);
        return found == runner->notes().peek().end() ? "" : found->second;
    }
    std::optional<RunRecord::Step> recorded(const UUID& step) const {
        for (const RunRecord::Step& entry : runner->record().steps)
            if (entry.node == step) return entry;
        return std::nullopt;
    }
    std::vector<std::string> logged(std::string_view event) const {
        std::vector<std::string> messages;
        for (const auto& line : host->logLines)
            if (line.event == event) messages.push_back(line.message);
        return messages;
    }
};

}  // namespace vexo::clockwork::testing
