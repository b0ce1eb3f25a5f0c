#pragma once

// The welcome's world in a test: the fake host on a manual-clock main loop, a fake project
// service, a temporary home folder whose ".local/bin" the agent check looks in, and bash as the
// login shell.

#include "Model/WelcomeModel.h"

#include "Kit/Coding.h"
#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeProjects.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace vexo::doorstep::testing {

using vexo::testing::FakeHost;

class WelcomeFixture : public ::testing::Test {
protected:
    WelcomeFixture() {
        host->projectsService = projects;
        // No check finds a program unless the test puts one in place.
        writeClaude("exit 127");
    }
    ~WelcomeFixture() override { scope->dispose(); }

    std::shared_ptr<WelcomeModel> makeModel(double checkTimeout = 15) {
        auto model = WelcomeModel::make(scope, {.checkTimeout = checkTimeout});
        model->finish = [this] { ++finishes; };
        return model;
    }

    // A `claude` in the home's .local/bin that runs the shell body.
    void writeClaude(const std::string& body) {
        std::filesystem::path bin = home.path() / ".local/bin";
        std::filesystem::create_directories(bin);
        {
            std::ofstream out(bin / "claude.new");
            out << "#!/bin/sh\n" << body << "\n";
        }
        std::filesystem::permissions(bin / "claude.new", std::filesystem::perms::owner_all);
        std::filesystem::rename(bin / "claude.new", bin / "claude");
    }

    // Drives the loop until the check has ended.
    ClaudeCheck waitForCheck(WelcomeModel& model) {
        EXPECT_TRUE(fixture.loop.runUntil([&] { return model.claude.peek().state != ClaudeCheck::State::checking; },
                                          vexo::testing::kGiveUp));
        return model.claude.peek();
    }

    std::optional<base::Json> stored(const std::string& key) const {
        auto found = host->storage.find({"welcome", key});
        if (found == host->storage.end()) return std::nullopt;
        return readJSONBytes(found->second);
    }
    void store(const std::string& key, const base::Json& value) {
        host->storage[{"welcome", key}] = writeJSONBytes(value);
    }

    std::vector<std::pair<std::string, std::string>> log(std::string_view prefix = "welcome.") const {
        std::vector<std::pair<std::string, std::string>> lines;
        for (const auto& line : host->logLines)
            if (line.event.starts_with(prefix) && line.event != "welcome.claude") lines.emplace_back(line.event, line.message);
        return lines;
    }

    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    vexo::testing::ScopedEnvironment shellVariable{"SHELL", "/bin/bash"};
    FakeHost::Fixture fixture;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    std::shared_ptr<PluginScope> scope = host->makeScope("welcome");
    int finishes = 0;
};

}  // namespace vexo::doorstep::testing
