// The load indicators with real processes: the engine reads a fixture machine whose memory is
// stalled, the host relays its samples to the plug-in loaded from its folder, and the memory icon
// reaches the toolbar the web front renders while the plug-in logs the change.

#include "EndToEndFixture.h"
#include "FrontClient.h"

#include "Base/FileIO.h"

#include <fstream>

namespace gauges {
namespace {

namespace fs = std::filesystem;
using vexo::host::testing::EndToEnd;

class GaugesEndToEnd : public EndToEnd {
protected:
    // A machine of four idle cores and 8 GB, every task stalled on memory half the time.
    void stalledMachine() {
        const fs::path proc = temporary.path() / "proc";
        fs::create_directories(proc / "pressure");
        std::ofstream(proc / "loadavg") << "0.50 0.40 0.30 1/100 42\n";
        std::ofstream(proc / "stat") << "cpu 100 0 100 800 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\ncpu2 1 1 1 1\ncpu3 1 1 1 1\n";
        std::ofstream(proc / "meminfo") << "MemTotal: 8388608 kB\nMemAvailable: 262144 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n";
        std::ofstream(proc / "pressure/memory") << "some avg10=60.00 avg60=40.00 avg300=20.00 total=9\n"
                                                   "full avg10=50.00 avg60=30.00 avg300=10.00 total=5\n";
        environment["VEXO_ENGINE_PROC"] = proc.string();
    }

    // The web front's port and token, as the host keeps them in its data folder.
    std::pair<std::uint16_t, std::string> frontAddress() {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temporary.path() / "home"))
            if (entry.path().filename() == "front.json") {
                const vexo::base::Json kept = vexo::base::parseJson(vexo::base::readTextFile(entry.path()));
                return {static_cast<std::uint16_t>(*kept.find("port")->asInt64()), *kept.stringAt("token")};
            }
        return {0, {}};
    }
};

TEST_F(GaugesEndToEnd, AStalledMachinesMemoryIconReachesTheRenderedToolbarAndIsLogged) {
    stalledMachine();
    link("libGauges.so");
    link("libKeeperTestPlugin.so");  // its tool tells when the host has greeted the engine
    ASSERT_NE(startSystem("machine_load_seen"), 0) << log();

    std::pair<std::uint16_t, std::string> front;
    ASSERT_TRUE(eventually([&] { return (front = frontAddress()).first != 0; })) << log();
    const std::string origin = "http://127.0.0.1:" + std::to_string(front.first);
    vexo::host::testing::FrontClient page;
    ASSERT_EQ(page.open(front.first, "/ws?token=" + front.second, "127.0.0.1:" + std::to_string(front.first), origin), 101);
    auto shows = [&](const std::string& part) {
        for (const std::string& message : page.received())
            if (message.find(part) != std::string::npos) return true;
        return false;
    };
    // The page's messages are JSON, so the markup's quotes arrive escaped.
    EXPECT_TRUE(eventually([&] { return shows(R"(data-symbol=\"memorychip\")"); })) << log();
    EXPECT_TRUE(shows("Memory critical: ")) << "the icon's accessibility label";
    std::vector<std::string> lines;
    EXPECT_TRUE(eventually([&] {
        lines = vexo::host::testing::logLines(temporary.path() / "state" / "VEXO" / "dev-host.jsonl", "load.indicators");
        return !lines.empty();
    }));
    ASSERT_FALSE(lines.empty()) << log();
    EXPECT_NE(lines.front().find("memory:critical"), std::string::npos) << lines.front();
}

}  // namespace
}  // namespace gauges
