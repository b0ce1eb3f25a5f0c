// The plug-in library as the host loads it: its entry, what it registers, the list it publishes,
// its hand-off data and its disposal.

#include "ClaudeHome.h"

#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include "Testing/FakeHost.h"
#include "Testing/FakeThreads.h"
#include "TestSupport/BuildFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
namespace line = testing::line;

// Loads the built library from the test output folder and returns the factory its entry function
// yields. A library that does not load or lacks the entry symbol throws, which fails the calling
// test.
std::shared_ptr<PluginFactory> loadFactory() {
    std::string path = (vexo::testing::outputFolder() / "libStrands.so").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    // The temporary string gives dlsym a null-terminated name and lives until the end of this
    // statement.
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

TEST(StrandsPlugin, ActivatesPublishesHandsOffAndDisposes) {
    vexo::testing::FakeHost::Fixture loop;
    testing::ClaudeHome home;
    // Set before the plug-in is activated, so that its scan finds the temporary home.
    testing::ScopedEnvironment config("CLAUDE_CONFIG_DIR", home.path().string());
    // The transcript holds no title record, so the title expected below can only come from its
    // typed prompt.
    home.transcript("/w/app", "t1", {line::typedPrompt("hello there")}, loop.clock->wallNow() - 5s);
    auto host = vexo::testing::FakeHost::make();
    auto threads = std::make_shared<vexo::testing::FakeThreads>();
    host->threadsService = threads;

    std::shared_ptr<PluginFactory> factory = loadFactory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
    std::shared_ptr<VEXOPlugin> plugin = factory->makePlugin();
    EXPECT_FALSE(plugin->handOff());

    auto scope = host->makeScope("strands");
    plugin->activate(scope);
    for (const char* tool : {"list_threads", "read_thread", "send_to_thread", "show_thread", "move_thread"})
        EXPECT_TRUE(host->registration(std::string("strands.") + tool)) << tool;
    EXPECT_TRUE(threads->mover);

    // Indexing an absent key makes an empty list, so the wait may poll before the first
    // publication. It is asserted because the next line reads element 0.
    ASSERT_TRUE(loop.loop.runUntil([&] { return !threads->published["strands"].empty(); }));
    EXPECT_EQ(threads->published["strands"][0].title, "hello there");
    std::optional<Data> handOff = plugin->handOff();
    ASSERT_TRUE(handOff);
    std::string cache(handOff->begin(), handOff->end());
    EXPECT_NE(cache.find("t1.jsonl"), std::string::npos);

    // Disposing the scope alone must withdraw the list, the mover and the tools, while the plug-in
    // object still exists.
    scope->dispose();
    EXPECT_FALSE(plugin->handOff());
    EXPECT_TRUE(threads->published["strands"].empty());
    EXPECT_FALSE(threads->mover);
    EXPECT_FALSE(host->registration("strands.list_threads"));
    // Unlike the registrations, the stored index outlives disposal.
    EXPECT_TRUE(host->storage.contains({"strands", "index"}));
}

}  // namespace
}  // namespace vexo::strands
