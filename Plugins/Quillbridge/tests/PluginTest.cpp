// The plug-in library as the host loads it: the provider it registers, a launch that writes the
// session's link, and a listing through the registered closures.

#include "tests/CodexHome.h"

#include "Kit/Contributions.h"
#include "Kit/PluginScope.h"
#include "Kit/URL.h"
#include "Kit/VEXOPlugin.h"

#include "Runtime/Task.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

namespace vexo::quillbridge {
namespace {

// Loads the built library through its entry symbol and drives it as a host would: factory,
// plug-in, activation in a scope, then the closures of the provider it registered. A library that
// does not load or lacks the symbol throws with a message, which ends the test. The test points
// PATH, CODEX_HOME and XDG_DATA_HOME into a scratch folder before loading, so the provider works
// on a home, links and program made for it. The link written by the command closure and the row
// inserted beforehand are then checked through files and listing.
std::shared_ptr<PluginFactory> loadQuillbridgeFactory() {
    std::string path = (vexo::testing::outputFolder() / "libQuillbridge.so").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

TEST(QuillbridgePlugin, RegistersTheCodexProvider) {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder folder;
    // The script does nothing; it only has to be an executable named codex on PATH, so that
    // unavailable() has no reason to give.
    std::filesystem::path codex = folder.file("bin/codex", "#!/bin/sh\n");
    ::chmod(codex.c_str(), 0755);
    vexo::testing::ScopedEnvironment path("PATH", (folder / "bin").string() + ":/usr/bin:/bin");
    vexo::testing::ScopedEnvironment home("CODEX_HOME", (folder / "codex").string());
    vexo::testing::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    CodexStateFixture db(folder / "codex");
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    db.insert({.id = "t1", .updated = now.count(), .cwd = folder.path().string(), .name = "Listed"});

    std::shared_ptr<PluginFactory> factory = loadQuillbridgeFactory();
    EXPECT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
    std::shared_ptr<VEXOPlugin> plugin = factory->makePlugin();
    auto host = vexo::testing::FakeHost::make();
    auto scope = host->makeScope("quillbridge");
    plugin->activate(scope);

    const auto* registration = host->registration("quillbridge.codex");
    // These checks stop the test before a null pointer is followed below.
    ASSERT_TRUE(registration);
    const auto* provider = registration->contribution.as<Contribution::AgentProvider>();
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->name, "codex");
    EXPECT_EQ(provider->title, "Codex");
    EXPECT_EQ(provider->unavailable(), std::nullopt);
    ASSERT_TRUE(provider->threads);
    EXPECT_EQ(provider->threads->roots, std::vector<URL>{URL::fileURL((folder / "codex").string())});

    // Asking for the command has a side effect that the next checks rely on: it writes the
    // session's link below XDG_DATA_HOME.
    AgentProgram program = provider->command(AgentRequest(SessionID("s1"), folder.path().string(), "hi", std::nullopt));
    EXPECT_NE(program.command.find("/VEXO/Codex/s1"), std::string::npos);
    std::ifstream link(folder / "data/VEXO/Codex/s1");
    // A new link is an empty line followed by the folder.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(link), {}), "\n" + folder.path().string() + "\n");

    // The closure returns a task, so the loop has to be run until the task is done before there is
    // a result to check.
    std::vector<AgentThread> threads = rt::runToCompletionForTesting(loop.loop, provider->threads->list(Date(), 10));
    // Only the database row counts: the link "s1" was written but its command never ran, so it
    // adds no entry.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].title, "Listed");
    scope->dispose();
}

}  // namespace
}  // namespace vexo::quillbridge
