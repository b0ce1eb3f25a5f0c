// The timer counting down in the real `vexo` process, its page open through the web front: the host
// redraws the pill each second and sleeps in between. A host that spins shows a whole core; the
// bound below only tells a spin from an idle host, it is no speed goal.

#include "FirstPage.h"
#include "VexoCommandFixture.h"

#include "Countdown/CountdownSaved.h"

#include "Front/FrontAddress.h"
#include "Kit/Coding.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace vexo::hourglass {
namespace {

using namespace std::chrono_literals;

// The processor time `pid` has used, user and system, from /proc.
std::chrono::milliseconds processorTime(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command, which is in parentheses and may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoll(field);
        if (index == 15) {
            system = std::stoll(field);
            break;
        }
    }
    return std::chrono::milliseconds((user + system) * 1000 / ::sysconf(_SC_CLK_TCK));
}

class HourglassIdle : public host::testing::VexoCommand {};

TEST_F(HourglassIdle, ARunningTimerWithItsPageOpenLeavesTheHostIdleBetweenRedraws) {
    addPlugins({"libHourglass.so"});
    // An hour's timer running from now, stored as the plug-in keeps it.
    startHost().store(encodeJSON(CountdownSaved{"Tea", 3600, Running{std::chrono::system_clock::now() + 1h}}), "timer",
                      "countdown");
    stopHost();

    std::vector<std::string> arguments{"--plugins", folders().plugins.string(), "--data", folders().data.string()};
    base::ChildProcess child =
        base::spawnProcess({(testing::outputFolder() / "vexo").string(), arguments, std::nullopt, environment()});
    host::FrontAddress address;
    const auto deadline = std::chrono::steady_clock::now() + vexo::testing::kGiveUp;
    while (!(address.port && address.token) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        address = host::readFrontAddress(folders().data / "front.json");
    }
    ASSERT_TRUE(address.port && address.token);
    host::testing::FrontClient page;
    std::optional<std::string> drawn = host::testing::openFirstPage(page, *address.port, *address.token);
    ASSERT_TRUE(drawn);
    ASSERT_NE(drawn->find("Tea"), std::string::npos) << "the pill's tooltip names the timer";

    // Over a few seconds of wall time the pill redraws each second, and the host sleeps otherwise.
    const std::size_t before = page.received().size();
    const std::chrono::milliseconds used = processorTime(child.pid());
    const auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(4s);
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const std::chrono::milliseconds busy = processorTime(child.pid()) - used;
    RecordProperty("processorMilliseconds", static_cast<int>(busy.count()));
    RecordProperty("wallMilliseconds", static_cast<int>(wall.count()));
    EXPECT_GE(page.received().size(), before + 2) << "the countdown's redraws reach the page";
    EXPECT_LT(busy * 4, wall) << busy.count() << " ms of processor time over " << wall.count() << " ms";

    ASSERT_TRUE(child.signal(SIGTERM));
    std::optional<base::ExitStatus> status = child.waitFor(60s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace vexo::hourglass
