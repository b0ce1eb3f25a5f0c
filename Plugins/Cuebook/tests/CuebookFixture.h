#pragma once

// The prompt store on the fake host with a manual clock: the home folder, the Trash
// (XDG_DATA_HOME) and the plug-in's data folder in a scratch folder, with helpers that wait for
// scans and git runs and read the log.

#include "Library/PromptStore.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace cuebook::testing {

namespace fs = std::filesystem;

class CuebookFixture : public ::testing::Test {
protected:
    CuebookFixture() { host->dataFolders["prompts"] = vexo::URL::fileURL(data.string()); }
    ~CuebookFixture() override {
        store.reset();
        if (scope) scope->dispose();
    }

    PromptStore& make() {
        scope = host->makeScope("prompts");
        store = PromptStore::make(scope);
        return *store;
    }
    // Waits (real time, the manual clock still) for the condition.
    void waitFor(const std::function<bool()>& done) {
        ASSERT_TRUE(fixture.loop.runUntil(done, vexo::testing::kGiveUp));
    }
    // Reloads and waits for that scan's result and the git status reads it started.
    void reloaded() {
        const std::int64_t before = store->scans();
        store->reload();
        settled(before + 1);
    }
    // Waits until `scans` scans have run and nothing is busy.
    void settled(std::int64_t scans) {
        waitFor([&] { return store->scans() >= scans && !store->reading() && store->busy.peek().empty(); });
    }
    // The task's answer, waited for in real time.
    std::string sync(vexo::rt::Task<std::string> task) {
        std::optional<std::string> answer;
        auto keep = [](vexo::rt::Task<std::string> awaited, std::optional<std::string>* into) -> vexo::rt::Task<void> {
            *into = co_await std::move(awaited);
        };
        vexo::rt::spawn(fixture.loop, keep(std::move(task), &answer));
        waitFor([&] { return answer.has_value(); });
        return answer.value_or("");
    }
    std::vector<std::string> logged(const std::string& event) const {
        std::vector<std::string> lines;
        for (const auto& line : host->logLines)
            if (line.event == event) lines.push_back(line.message);
        return lines;
    }
    std::optional<std::string> stored() const {
        auto found = host->storage.find({"prompts", "libraries"});
        if (found == host->storage.end()) return std::nullopt;
        return std::string(found->second.begin(), found->second.end());
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> all;
        for (const Prompt& prompt : store->prompts.peek()) all.push_back(prompt.title);
        return all;
    }
    const Prompt* prompt(const std::string& relative) const {
        for (const Prompt& p : store->prompts.peek())
            if (p.relative == relative) return &p;
        return nullptr;
    }
    std::vector<std::string> trashed() const {
        const fs::path files = scratch / "data" / "Trash" / "files";
        return fs::exists(files) ? vexo::testing::folderEntries(files) : std::vector<std::string>{};
    }

    vexo::testing::FakeHost::Fixture fixture;
    vexo::testing::ScratchFolder scratch;
    vexo::testing::ScopedEnvironment home{"HOME", (scratch / "home").string()};
    vexo::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", (scratch / "data").string()};
    const fs::path data = scratch / "plugin";
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::PluginScope> scope;
    std::shared_ptr<PromptStore> store;
};

}  // namespace cuebook::testing
