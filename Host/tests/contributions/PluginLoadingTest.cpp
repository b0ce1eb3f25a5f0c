// Loading, refusing, activating and unloading real plug-in libraries.

#include "HostFixture.h"

#include "Host/PluginIDs.h"

#include "Kit/NotificationCenter.h"

#include <algorithm>
#include <fstream>

namespace vexo::host {
namespace {

using testing::HostFixture;

// Loads real shared libraries into a host and checks the life of a plug-in: its id is derived from
// the file name, its kit version is compared, it is activated, and later unloaded or reloaded.
// Libraries are placed with addPlugins before loadPlugins is called. Outcomes are read from three
// places that should agree: the plug-in's status, its entries in the contribution registry, and
// the host's log. A library that is refused or fails must leave the others working.
std::vector<std::string> ids(const std::vector<ContributionRegistry::EntryRef>& entries) {
    std::vector<std::string> ids;
    for (const auto& entry : entries) ids.push_back(entry->contribution.id());
    return ids;
}

TEST(PluginIDs, TableGivesTheIdsOtherPluginsRelyOnAndLowerCasesTheRest) {
    struct Case {
        std::string file;
        std::string id;
    };
    // The first five names map to ids that differ from the file name. The last has no such entry
    // and is merely lower-cased, after libraryName has removed "lib" and ".so".
    for (const Case& c : {Case{"libParley.so", "chat"}, Case{"libWorkbench.so", "projects"},
                          Case{"libPeephole.so", "preview"}, Case{"libClockwork.so", "automations"},
                          Case{"libHourglass.so", "timer"}, Case{"libAllKindsTestPlugin.so", "allkindstestplugin"}}) {
        // Names the file in any failure, since the cases share one expectation.
        SCOPED_TRACE(c.file);
        EXPECT_EQ(pluginIDForLibrary(libraryName(c.file)), c.id);
    }
}

class HostPluginLoading : public HostFixture {};

TEST_F(HostPluginLoading, ActivatesAllKindsAndListsEveryKindWithQualifiedIds) {
    addPlugins({"libAllKindsTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();

    const PluginManager::Plugin* plugin = host.plugins().find("allkindstestplugin");
    // A fatal check, because the pointer is dereferenced from here on.
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->status, PluginManager::Status::active) << plugin->problem;
    EXPECT_EQ(plugin->version, VEXOKit::compiledVersion);

    auto entries = host.contributions().ofPlugin("allkindstestplugin");
    // Must hold before the loop below, which uses the same index in the entries and in the list of
    // kinds.
    ASSERT_EQ(entries.size(), 21u);
    // Compares position by position, so the plug-in has to contribute one entry of each kind in
    // the order of allContributionKinds.
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i]->contribution.kind(), allContributionKinds[i]);
    EXPECT_EQ(ids(entries).front(), "allkindstestplugin.command");
    EXPECT_EQ(ids(entries).back(), "allkindstestplugin.timelineProvider");
    // Tools are looked up by their plain name here, without the plug-in's id in front.
    ASSERT_NE(host.contributions().tool("mcpTool"), nullptr);
    EXPECT_EQ(log("plugin.activated").size(), 1u);
}

TEST_F(HostPluginLoading, DocumentsGoToTheTypeClaimingTheirExtension) {
    addPlugins({"libAllKindsTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();
    std::filesystem::path folder = temporary.path();
    // Returns the paths that no type claims, in the order given. READ.TXT is claimed, so the case
    // of the extension does not matter; Makefile has no extension to match.
    std::vector<std::filesystem::path> unclaimed =
        host.openDocuments({folder / "notes.md", folder / "image.png", folder / "READ.TXT", folder / "Makefile"});
    EXPECT_EQ(unclaimed, (std::vector<std::filesystem::path>{folder / "image.png", folder / "Makefile"}));
    std::vector<std::string> opened = log("document.opened");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find((folder / "notes.md").string()), std::string::npos) << opened[0];
    EXPECT_NE(opened[1].find((folder / "READ.TXT").string()), std::string::npos) << opened[1];
}

// Two plug-ins are loaded so that unloading one can be seen to leave the 13 contributions of the
// other untouched.
TEST_F(HostPluginLoading, UnloadingRemovesEveryContributionAndReloadGetsTheHandOff) {
    addPlugins({"libAllKindsTestPlugin.so", "libKeeperTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();
    ASSERT_EQ(host.contributions().ofPlugin("keepertestplugin").size(), 13u);

    EXPECT_TRUE(host.plugins().unload("allkindstestplugin"));
    EXPECT_TRUE(host.contributions().ofPlugin("allkindstestplugin").empty());
    EXPECT_EQ(host.contributions().ofPlugin("keepertestplugin").size(), 13u);
    // A second unload finds nothing to do and says so with false.
    EXPECT_FALSE(host.plugins().unload("allkindstestplugin"));

    ASSERT_TRUE(host.plugins().reload("keepertestplugin"));
    // The new instance reports what the earlier one left for it: the hand-off comes from
    // activation 1, while the plug-in now counts 2 activations.
    auto handedOff = rt::runToCompletionForTesting(loop, host.runTool("handed_off", "s", {}));
    EXPECT_EQ(handedOff.text, "activation 1");
    EXPECT_EQ(rt::runToCompletionForTesting(loop, host.runTool("activations", "s", {})).text, "2");
    EXPECT_EQ(host.contributions().ofPlugin("keepertestplugin").size(), 13u);
}

TEST_F(HostPluginLoading, QuittingPostsWillTerminateOnceWhileThePluginsAreStillActive) {
    addPlugins({"libKeeperTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();
    std::vector<PluginManager::Status> heard;
    // Looks up the status at the moment the notification arrives; reading it after shutdown would
    // only show unloaded. The Off must be called before heard goes out of scope.
    Off observation = NotificationCenter::defaultCenter()->addObserver(
        "applicationWillTerminate", nullptr,
        [&](const Notification&) { heard.push_back(host.plugins().find("keepertestplugin")->status); });
    host.shutdown();
    // Repeated to show that a second shutdown posts nothing, so heard keeps a single entry.
    host.shutdown();
    observation();
    EXPECT_EQ(heard, std::vector<PluginManager::Status>{PluginManager::Status::active});
    // The plug-in's record outlives the unloading, so its status can still be asked for.
    EXPECT_EQ(host.plugins().find("keepertestplugin")->status, PluginManager::Status::unloaded);
}

TEST_F(HostPluginLoading, RefusesAnotherMinorReleaseAndAcceptsAnotherPatch) {
    // The kit is at 0.33. A library built against 0.34.0 differs in the minor number and is
    // refused, while 0.33.7 differs only in the patch number and is loaded.
    addPlugins({"libMinorAheadTestPlugin.so", "libPatchAheadTestPlugin.so"});
    Host& host = startHost();
    host.loadPlugins();

    const PluginManager::Plugin* minor = host.plugins().find("minoraheadtestplugin");
    ASSERT_NE(minor, nullptr);
    EXPECT_EQ(minor->status, PluginManager::Status::refused);
    // Refusal leaves no contribution behind.
    EXPECT_TRUE(host.contributions().ofPlugin("minoraheadtestplugin").empty());
    std::vector<std::string> refused = log("plugin.refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("libMinorAheadTestPlugin.so"), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find("built against kit 0.34.0"), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find("0.33.x"), std::string::npos) << refused[0];

    const PluginManager::Plugin* patch = host.plugins().find("patchaheadtestplugin");
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->status, PluginManager::Status::active);
    EXPECT_EQ(patch->version, Version(0, 33, 7));
    EXPECT_EQ(ids(host.contributions().ofPlugin("patchaheadtestplugin")),
              std::vector<std::string>{"patchaheadtestplugin.hello"});
}

TEST_F(HostPluginLoading, ABrokenLibraryOrATakenIdFailsAloneAndIsLogged) {
    addPlugins({"libKeeperTestPlugin.so"});
    // Plain text under a library's name, so loading it fails. The unnamed stream closes the file
    // at the end of the statement.
    std::ofstream(folders().plugins / "libBroken.so") << "not a library";
    // The link differs from the real file only in case, and both names lower-case to the id
    // "keepertestplugin". This needs a file system that tells the two names apart.
    std::filesystem::create_symlink(testing::pluginLibrary("libKeeperTestPlugin.so"),
                                    folders().plugins / "libkeepertestplugin.so");
    Host& host = startHost();
    host.loadPlugins();

    EXPECT_EQ(host.plugins().find("broken")->status, PluginManager::Status::failed);
    EXPECT_EQ(log("plugin.failed").size(), 1u);
    EXPECT_EQ(host.plugins().find("keepertestplugin")->status, PluginManager::Status::active);
    // The broken library, the active plug-in and the refused second claim to its id each keep a
    // record; looking up the id finds the active one.
    EXPECT_EQ(host.plugins().plugins().size(), 3u);
    EXPECT_EQ(log("plugin.refused").size(), 1u);
    EXPECT_EQ(host.contributions().ofPlugin("keepertestplugin").size(), 13u);
}

}  // namespace
}  // namespace vexo::host
