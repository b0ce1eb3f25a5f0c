#pragma once

// The lanes plug-in's world in a test: the fake host on a manual-clock main loop, a temporary
// home whose bash profile puts a fixture bin first on the login shell's PATH, a temporary folder
// of its own (TMPDIR), and fake `lane` programs that answer "--version" and write AGENTS.md on
// "init".

#include "LaneSetup.h"

#include "Kit/PluginScope.h"
#include "Testing/FakeHost.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexo::causeway::testing {

using vexo::testing::FakeHost;

inline constexpr std::string_view protocolBody = "Run `lane new <name>` for each change.";

// A `lane` that answers "--version" with `version` and writes AGENTS.md with the protocol markers
// on "init" (without them when `protocol` is false).
inline std::string laneScript(const std::string& version = "lane 0.9.1", bool protocol = true) {
    std::string agents = protocol ? "# Notes\\n<!-- lane:protocol -->\\n" + std::string(protocolBody) + "\\n<!-- /lane:protocol -->\\n"
                                  : "# Notes without a protocol\\n";
    return "#!/bin/sh\ncase \"$1\" in\n  --version) echo '" + version + "' ;;\n  init) printf '" + agents +
           "' > AGENTS.md ;;\n  *) exit 2 ;;\nesac\n";
}

class LaneFixture : public ::testing::Test {
protected:
    LaneFixture() {
        std::filesystem::create_directories(bin());
        std::filesystem::create_directories(temporary());
        profile("");
    }
    ~LaneFixture() override { scope->dispose(); }

    std::filesystem::path bin() const { return scratch.path() / "bin"; }
    std::filesystem::path temporary() const { return scratch.path() / "tmp"; }
    std::filesystem::path installDir() const { return home() / ".local/bin"; }
    std::filesystem::path home() const { return scratch.path() / "home"; }

    // The login shell's profile: the fixture bin first on PATH, then `extra`.
    void profile(const std::string& extra) const {
        write(home() / ".bash_profile", "export PATH=\"" + bin().string() + ":$PATH\"\n" + extra + "\n", false);
    }
    static void write(const std::filesystem::path& file, const std::string& content, bool executable = true) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        if (executable) ::chmod(file.c_str(), 0755);
    }

    std::shared_ptr<LaneSetup> makeSetup(LaneSetup::Options options = {}) {
        return std::make_shared<LaneSetup>(scope, options);
    }
    // Drives the loop until the setup's state is neither checking nor installing.
    LaneSetup::State settle(LaneSetup& setup) {
        EXPECT_TRUE(fixture.loop.runUntil(
            [&] {
                const LaneSetup::State& state = setup.state().peek();
                return !std::holds_alternative<LaneSetup::Checking>(state) && !std::holds_alternative<LaneSetup::Installing>(state);
            },
            vexo::testing::kGiveUp));
        return setup.state().peek();
    }
    std::vector<std::pair<std::string, std::string>> log() const {
        std::vector<std::pair<std::string, std::string>> lines;
        for (const auto& line : host->logLines) lines.emplace_back(line.event, line.message);
        return lines;
    }
    std::vector<std::string> temporaryEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary())) names.push_back(entry.path().filename().string());
        return names;
    }

    vexo::testing::ScratchFolder scratch;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home().string()};
    vexo::testing::ScopedEnvironment shellVariable{"SHELL", "/bin/bash"};
    vexo::testing::ScopedEnvironment temporaryVariable{"TMPDIR", temporary().string()};
    FakeHost::Fixture fixture;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("lanes");
};

}  // namespace vexo::causeway::testing
