// The timer in the real host, loaded from its library: a preset started from the toolbar is
// stored; the host stops, the end passes while it is away, and the next start fires the timer at
// once: stored as fired, the island in the toolbar, "Glass" asked of the sound service.

#include "HostFixture.h"
#include "NestedViews.h"

#include "Countdown/CountdownSaved.h"

#include "Host/Host.h"
#include "Kit/Coding.h"
#include "Host/MainWindow.h"

#include "UI/Driver.h"
#include "UI/HostingView.h"

namespace vexo::hourglass {
namespace {

using namespace std::chrono_literals;
using host::testing::findIn;
using host::testing::HostFixture;

class HourglassEndToEnd : public HostFixture {
protected:
    host::Host& start() {
        host::Host& host = startHost();
        host.loadPlugins();
        loop.runUntilIdle();
        return host;
    }
    std::optional<ui::Node> find(const ui::Query& query) {
        return findIn(currentHost().mainWindow().chromeView(), query);
    }
    std::optional<CountdownSaved> stored() {
        std::optional<Data> data = currentHost().storedValue("timer", "countdown");
        if (!data) return std::nullopt;
        return decodeJSON<CountdownSaved>(*data);
    }
};

TEST_F(HourglassEndToEnd, ATimerWhoseEndPassedWhileTheHostWasStoppedFiresAtTheNextStart) {
    addPlugins({"libHourglass.so"});
    start();
    std::optional<ui::Node> fiveMinutes = find(ui::byText("5 Minutes"));
    ASSERT_TRUE(fiveMinutes) << "the idle icon's menu in the toolbar";
    ASSERT_TRUE(fiveMinutes->tap());
    loop.runUntilIdle();
    ASSERT_TRUE(find(ui::byText("5:00"))) << "the pill";
    ASSERT_TRUE(stored());
    EXPECT_TRUE(std::holds_alternative<Running>(stored()->phase));
    stopHost();

    clock->advance(10min);
    start();
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), (CountdownSaved{std::nullopt, 300, Fired{}}));
    EXPECT_TRUE(find(ui::byText("Done"))) << "the island";
    EXPECT_TRUE(find(ui::byText("Dismiss")));
    std::vector<std::string> played = log("sound.play");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NE(played[0].find("Glass"), std::string::npos) << played[0];
    // This host plays no sounds on this computer, so the timer beeps instead.
    EXPECT_EQ(log("sound.beep").size(), 1u);
}

}  // namespace
}  // namespace vexo::hourglass
