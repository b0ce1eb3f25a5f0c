#pragma once

// The details model against the fake host: a reader whose reads and git runs wait until the test
// answers them, tabs the test opens, and the manual-clock main loop.

#include "DetailsModel.h"

#include "Kit/Coding.h"
#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::dossier::testing {

// Records every read and git run; each waits until the test answers it.
class ScriptedReader : public ThreadReader {
public:
    struct Read {
        std::string id;
        std::optional<std::string> folder;
        std::optional<std::filesystem::path> known;
        std::function<void(Snapshot)> done;
    };
    struct GitRun {
        std::string folder;
        std::function<void(std::optional<GitStatus>)> done;
    };

    using ThreadReader::ThreadReader;

    std::vector<Read> reads;
    std::vector<GitRun> gitRuns;

    void read(std::string id, std::optional<std::string> folder, std::optional<std::filesystem::path> known,
              std::function<void(Snapshot)> done) override {
        reads.push_back({std::move(id), std::move(folder), std::move(known), std::move(done)});
    }
    void git(std::string folder, std::function<void(std::optional<GitStatus>)> done) override {
        gitRuns.push_back({std::move(folder), std::move(done)});
    }
};

struct ModelFixture : ::testing::Test {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeThreads> threads = std::make_shared<vexo::testing::FakeThreads>();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<ScriptedReader> reader =
        std::make_shared<ScriptedReader>(scratch.folder("claude"), scratch.path() / "pasted");
    std::shared_ptr<DetailsModel> model;

    void SetUp() override {
        host->threadsService = threads;
        scope = host->makeScope("details");
        model = DetailsModel::make(scope, reader);
    }
    void TearDown() override { scope->dispose(); }

    vexo::testing::FakeWorkspace& workspace() { return *host->fakeWorkspace; }

    // Opens a tab of the type with the JSON state (nothing: none) and gives its identity.
    TabInfo tab(std::string_view type, std::optional<std::string> state, std::string title = "Tab") {
        TabInfo info{UUID::random(), std::string(type), std::move(title)};
        std::optional<Data> bytes;
        if (state) bytes = Data(state->begin(), state->end());
        workspace().tabs.push_back({info, bytes});
        return info;
    }

    // Answers the oldest unanswered read and lets the model take it.
    void answer(std::size_t index, DetailsModel::Snapshot snapshot = {}) {
        reader->reads.at(index).done(std::move(snapshot));
        loop.loop.runUntilIdle();
    }
    void answerGit(std::size_t index, std::optional<GitStatus> status) {
        reader->gitRuns.at(index).done(std::move(status));
        loop.loop.runUntilIdle();
    }
};

}  // namespace vexo::dossier::testing
