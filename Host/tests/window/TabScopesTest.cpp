// Each tab's view works on a scope of the tab's own: closing the tab ends what the view started
// and flushes it at once, while the plug-in and its other tabs go on.

#include "HostFixture.h"

#include "Kit/NotificationCenter.h"
#include "TestSupport/Bytes.h"

#include <chrono>
#include <cstdint>

namespace vexo::host {
namespace {

using namespace std::chrono_literals;
using testing::HostFixture;
using vexo::testing::bytes;

class TabScopes : public HostFixture {
protected:
    static constexpr const char* plugin = "tabfeedtestplugin";

    // A count the feed plug-in stored, 0 when it stored none.
    std::int64_t stored(Host& host, const std::string& key) {
        std::optional<Data> data = host.storedValue(plugin, key);
        return data ? std::stoll(std::string(data->begin(), data->end())) : 0;
    }

    static void ping() { NotificationCenter::defaultCenter()->post(Notification{"tabFeed.ping", nullptr}); }
};

TEST_F(TabScopes, ClosingATabEndsItsPollingAndObservingAndFlushesItAtOnce) {
    addPlugins({"libTabFeedTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();
    host.stages()->openTab("tabfeedtestplugin.feed", bytes("a"), TabPlacement::focusedPane);
    host.stages()->openTab("tabfeedtestplugin.feed", bytes("b"), TabPlacement::focusedPane);
    loop.advance(2s);
    ping();
    EXPECT_EQ(stored(host, "polls.a"), 2);
    EXPECT_EQ(stored(host, "pings.a"), 1);

    host.stages()->closeTab(host.stages()->openTabs("tabfeedtestplugin.feed")[0].info.id);
    EXPECT_EQ(stored(host, "flushed.a"), 1);
    EXPECT_EQ(stored(host, "flushed.b"), 0);
    loop.advance(3s);
    ping();
    EXPECT_EQ(stored(host, "polls.a"), 2);
    EXPECT_EQ(stored(host, "pings.a"), 1);
    EXPECT_EQ(stored(host, "polls.b"), 5);
    EXPECT_EQ(stored(host, "pings.b"), 2);
}

TEST_F(TabScopes, UnloadingThePluginEndsTheScopesOfItsTabsWhichStayOpen) {
    addPlugins({"libTabFeedTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();
    host.stages()->openTab("tabfeedtestplugin.feed", bytes("a"), TabPlacement::focusedPane);
    ASSERT_TRUE(host.plugins().unload(plugin));
    EXPECT_EQ(stored(host, "flushed.a"), 1);
    loop.advance(2s);
    EXPECT_EQ(stored(host, "polls.a"), 0);
    EXPECT_EQ(host.stages()->openTabs("tabfeedtestplugin.feed").size(), 1u);
}

}  // namespace
}  // namespace vexo::host
