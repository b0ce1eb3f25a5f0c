// Trying a proof in a dev instance: the instance's program starts detached with VEXO_INSTANCE naming
// it, its own data folder and --open.

#include "CritiqueFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace vexo::critique {
namespace {

using namespace std::chrono_literals;

struct InstancesTest : ::testing::Test, testing::CritiqueFixture {
    std::filesystem::path install(const std::string& name) {
        std::filesystem::path program = TryTarget::instanceProgram(name);
        std::filesystem::create_directories(program.parent_path());
        return program;
    }
    // The detached program writes its file with nothing to wake the loop: turned in short slices.
    bool eventually(const std::function<bool()>& done) {
        for (int slice = 0; slice < 400; ++slice)
            if (loop.loop.runUntil(done, 50ms)) return true;
        return false;
    }
};

// Each open starts the program: the instance itself tells a running copy on its data folder to
// show its workbench, and leaves.
TEST_F(InstancesTest, AnInstanceStartsDetachedWithItsNameItsOwnDataFolderAndToBeShown) {
    std::filesystem::path marker = scratch.path() / "launched";
    std::filesystem::path program = install("try");
    std::ofstream(program) << "#!/bin/sh\necho \"$VEXO_INSTANCE|$VEXO_HOME|$*\" >> '" << marker.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    auto lines = [&] {
        std::ifstream read(marker);
        std::vector<std::string> all;
        for (std::string line; std::getline(read, line);) all.push_back(line);
        return all;
    };
    make().open(TryTarget{TryTarget::Instance{"try"}});
    ASSERT_TRUE(eventually([&] { return lines().size() == 1; }));
    store->open(TryTarget{TryTarget::Instance{"try"}});
    ASSERT_TRUE(eventually([&] { return lines().size() == 2; }));
    const std::string expected = "try|" + TryTarget::instanceApp("try").parent_path().string() + "|--open";
    EXPECT_EQ(lines(), (std::vector<std::string>{expected, expected}));
    EXPECT_TRUE(host->logLines.empty() || host->logLines.back().event != "review.try.failed");
}

}  // namespace
}  // namespace vexo::critique
