// The built library as the host loads it: found by its file name, given the id "preview", and
// registering the preview tab type under that id.

#include "Host/PluginManager.h"

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"

#include "TestSupport/BuildFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vexo::peephole {
namespace {

TEST(PeepholeLibrary, TheHostLoadsItAsThePreviewPlugin) {
    vexo::testing::FakeHost::Fixture loop;
    auto host = vexo::testing::FakeHost::make();
    std::string problems;
    host::PluginManager manager({
        .makeScope = [&](const std::string& id, std::optional<Data> handedOff) { return host->makeScope(id, handedOff); },
        .willUnload = {},
        .log = [&](const std::string&, const std::string& event, const std::string& message) {
            problems += event + ": " + message + "\n";
        },
    });
    const auto& plugin = manager.load(vexo::testing::outputFolder() / "libPeephole.so");
    EXPECT_EQ(plugin.status, host::PluginManager::Status::active) << plugin.problem << problems;
    EXPECT_EQ(plugin.id, "preview");
    EXPECT_TRUE(host->registration("preview.preview"));
    EXPECT_TRUE(host->registration("preview.files"));
    manager.unloadAll();
    EXPECT_FALSE(host->registration("preview.preview") && host->registration("preview.preview")->active);
    loop.loop.runUntilIdle();
}

}  // namespace
}  // namespace vexo::peephole
