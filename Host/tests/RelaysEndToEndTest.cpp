// What the running host relays, with real processes: the engine's machine-load samples reach a
// plug-in's handler, and composer text a plug-in keeps in the drafts store outlives the host.

#include "EndToEndFixture.h"

namespace vexo::host {
namespace {

using testing::call;
using testing::EndToEnd;
using testing::post;
using testing::resultText;

TEST_F(EndToEnd, AMachineLoadSampleFromTheEngineReachesAPluginsHandler) {
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("machine_load_seen");
    ASSERT_NE(port, 0) << log();
    std::string seen;
    bool heard = eventually([&] {
        seen = resultText(post(port, "/mcp/s1", call("machine_load_seen", "{}")));
        return !seen.empty() && !seen.starts_with("0 ");
    });
    EXPECT_TRUE(heard) << seen << "\n" << log();
    // The engine grades CPU, memory and disk at least.
    EXPECT_EQ(seen.find(" 0 readings"), std::string::npos) << seen;
}

TEST_F(EndToEnd, ComposerTextAPluginKeepsIsThereAfterTheHostIsStoppedAndStartedAgain) {
    link("libKeeperTestPlugin.so");
    std::uint16_t port = startSystem("keep_draft");
    ASSERT_NE(port, 0) << log();
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("keep_draft", R"({"thread":"t1","text":"half a thought"})"))),
              "kept");
    // Stopped at once, before the half-second save would have run.
    ASSERT_TRUE(stopHost()) << log();
    ASSERT_TRUE(startHost(port, "draft")) << log();
    EXPECT_EQ(resultText(post(port, "/mcp/s1", call("draft", R"({"thread":"t1"})"))), "half a thought");
}

}  // namespace
}  // namespace vexo::host
