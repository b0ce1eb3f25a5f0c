// Trying a proof in a dev instance: a running copy is left alone, otherwise the instance's program
// starts detached with VEXO_INSTANCE naming it.

#include "CritiqueFixture.h"

#include "Base/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;

struct InstancesTest : ::testing::Test, testing::CritiqueFixture {
    std::filesystem::path install(const std::string& name) {
        std::filesystem::path program = TryTarget::instanceProgram(name);
        std::filesystem::create_directories(program.parent_path());
        return program;
    }
};

TEST_F(InstancesTest, AnInstanceStartsDetachedWithItsName) {
    std::filesystem::path marker = scratch.path() / "launched";
    std::filesystem::path program = install("try");
    std::ofstream(program) << "#!/bin/sh\necho \"$VEXO_INSTANCE\" > '" << marker.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    make().open(TryTarget{TryTarget::Instance{"try"}});
    ASSERT_TRUE(loop.loop.runUntil([&] { return std::filesystem::exists(marker) && std::filesystem::file_size(marker) > 0; },
                                   20s));
    std::ifstream read(marker);
    std::string name;
    std::getline(read, name);
    EXPECT_EQ(name, "try");
}

TEST_F(InstancesTest, ARunningInstanceStartsNoSecondCopy) {
    std::filesystem::path program = install("busy");
    std::filesystem::copy_file("/usr/bin/sleep", program);
    base::ChildProcess running = base::spawnProcess({program.string(), {"600"}, std::nullopt, std::nullopt});
    ASSERT_TRUE(loop.loop.runUntil([&] {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(running.pid()) + "/exe", error) == program;
    }, 20s));
    make().open(TryTarget{TryTarget::Instance{"busy"}});
    loop.loop.runUntilIdle();
    EXPECT_TRUE(sessions.calls.empty());
    EXPECT_TRUE(host->logLines.empty() || host->logLines.back().event != "review.try.failed");
    // No task was started for a launch: the scope holds only the store's own clean-ups.
    std::int64_t before = scope->liveCount();
    store->open(TryTarget{TryTarget::Instance{"busy"}});
    EXPECT_EQ(scope->liveCount(), before);
    running.terminate(100ms);
}

}  // namespace
}  // namespace vexo::critique
