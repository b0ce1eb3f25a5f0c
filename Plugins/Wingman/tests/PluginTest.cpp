// The plug-in library as the host loads it: the provider it registers, a launch with the system's
// instructions, and listing, replies, renaming and deleting through the registered closures.

#include "tests/CopilotHome.h"

#include "Kit/Contributions.h"
#include "Kit/PluginScope.h"
#include "Kit/URL.h"
#include "Kit/VEXOPlugin.h"

#include "Runtime/Task.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"
#include "TestSupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <thread>

namespace vexo::wingman {
namespace {

// Loads the built plug-in library through dlopen, activates it on a fake host and drives the agent
// provider it registers through that provider's closures. The first test puts a stub executable
// and one recorded session in a scratch folder, then launches, lists, reads, renames and removes
// that session. The second leaves the executable out and waits for the message that says so. Both
// redirect the environment before activation, so that the plug-in finds the scratch folders
// whenever it reads the variables.
constexpr const char* wingmanSessionID = "0a1b2c3d-0000-4000-8000-0000000000aa";

// RTLD_NOW resolves the library's symbols during dlopen, so an undefined function fails here with
// dlerror's text and not at some later call. Both failures throw, which fails the calling test
// before it can use a null pointer.
std::shared_ptr<PluginFactory> loadWingmanFactory() {
    std::string path = (vexo::testing::outputFolder() / "libWingman.so").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

// Owns an activated plug-in for one test. Members are destroyed in reverse order, so the scope and
// host go before the plug-in, and the destructor disposes the scope while all of them still exist.
// The provider is a plain pointer to what the host registered, so it must not be used after this
// object is gone.
struct ActivatedWingman {
    std::shared_ptr<VEXOPlugin> plugin;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("copilot");
    const Contribution::AgentProvider* provider = nullptr;

    ActivatedWingman() {
        std::shared_ptr<PluginFactory> factory = loadWingmanFactory();
        EXPECT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
        plugin = factory->makePlugin();
        plugin->activate(scope);
        // When nothing is registered under this key the provider stays null, which is why the
        // tests assert it before dereferencing.
        const auto* registration = host->registration("copilot.copilot");
        if (registration) provider = registration->contribution.as<Contribution::AgentProvider>();
    }
    ~ActivatedWingman() { scope->dispose(); }
};

TEST(WingmanPlugin, RegistersTheCopilotProvider) {
    // Declared first and so destroyed last, after the plug-in and the tasks that ran on its loop.
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder folder;
    // The stub has no commands because the test checks the command text and doesn't run it; the
    // lookup needs an executable file of this name.
    std::filesystem::path copilot = folder.file("bin/copilot", "#!/bin/sh\n");
    ::chmod(copilot.c_str(), 0755);
    // The scratch folder comes first in PATH, so the stub is met before a copilot installed in the
    // system folders.
    vexo::testing::ScopedEnvironment path("PATH", (folder / "bin").string() + ":/usr/bin:/bin");
    vexo::testing::ScopedEnvironment home("COPILOT_HOME", (folder / "copilot").string());
    vexo::testing::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    CopilotHomeFixture sessions(folder / "copilot");
    // This log supplies the later expectations: the assistant message is the reply, the absence of
    // turn events makes the activity idle, and the name line is the listed title.
    sessions.session(wingmanSessionID, copilotMessage("user.message", "hello") + copilotMessage("assistant.message", "Echo: hello"),
                     "name: Listed\n");

    ActivatedWingman wingman;
    ASSERT_TRUE(wingman.provider);
    const Contribution::AgentProvider& provider = *wingman.provider;
    EXPECT_EQ(provider.name, "copilot");
    EXPECT_EQ(provider.title, "Copilot CLI");
    EXPECT_EQ(provider.unavailable(), std::nullopt);
    ASSERT_TRUE(provider.threads);
    EXPECT_EQ(provider.threads->roots, std::vector<URL>{URL::fileURL((folder / "copilot").string())});

    AgentRequest request(SessionID(wingmanSessionID), folder.path().string(), "hi", std::nullopt);
    request.instructions = "Use the vexo tools.";
    AgentProgram program = provider.command(request);
    std::filesystem::path instructions = folder / "data/VEXO/Copilot/instructions" / wingmanSessionID;
    EXPECT_NE(program.command.find(instructions.string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(instructions / ".github/instructions/vexo.instructions.md"));
    // With empty instructions the command must leave the variable out altogether, not pass an
    // empty value.
    request.instructions = "";
    EXPECT_EQ(provider.command(request).command.find("COPILOT_CUSTOM_INSTRUCTIONS_DIRS"), std::string::npos);

    std::vector<AgentThread> threads = rt::runToCompletionForTesting(loop.loop, provider.threads->list(Date(), 10));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].title, "Listed");
    EXPECT_EQ(rt::runToCompletionForTesting(loop.loop, provider.reply(SessionID(wingmanSessionID), "")), "Echo: hello");
    EXPECT_EQ(rt::runToCompletionForTesting(loop.loop, provider.activity(SessionID(wingmanSessionID), "")),
              SessionActivity::idle());

    rt::runToCompletionForTesting(loop.loop, provider.threads->rename(SessionID(wingmanSessionID), "Renamed"));
    // Listing again shows that the rename reached what the listing reads, not just the closure's
    // own result.
    threads = rt::runToCompletionForTesting(loop.loop, provider.threads->list(Date(), 10));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].title, "Renamed");

    rt::runToCompletionForTesting(loop.loop, provider.threads->remove(SessionID(wingmanSessionID)));
    EXPECT_TRUE(rt::runToCompletionForTesting(loop.loop, provider.threads->list(Date(), 10)).empty());
    // Removal has to leave no instructions folder for the session behind.
    EXPECT_FALSE(std::filesystem::exists(instructions));
}

TEST(WingmanPlugin, SaysSoWhenTheCopilotCLIIsMissing) {
    vexo::testing::FakeHost::Fixture loop;
    vexo::testing::ScratchFolder folder;
    vexo::testing::ScopedEnvironment path("PATH", (folder / "bin").string());
    // An empty home folder keeps the user's own shell profile from putting a real copilot back on
    // the PATH.
    vexo::testing::ScopedEnvironment home("HOME", folder.path().string());
    vexo::testing::ScopedEnvironment shell("SHELL", "/bin/sh");

    ActivatedWingman wingman;
    ASSERT_TRUE(wingman.provider);
    // Even without the executable a command is built, with the bare name for the shell to resolve
    // at launch.
    EXPECT_NE(wingman.provider->command(AgentRequest(SessionID(wingmanSessionID), "/w", std::nullopt, std::nullopt))
                  .command.find("exec copilot --session-id"),
              std::string::npos);
    std::optional<std::string> text;
    // An empty answer can also mean that the lookup is still running, hence the polling: 600 tries
    // 100 ms apart allow about a minute before the comparison below fails.
    for (int i = 0; i < 600 && !text; ++i) {  // the lookup ends when the login shell has answered
        text = wingman.provider->unavailable();
        if (!text) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(text, "Copilot CLI isn't installed on this computer. Install it with `npm install -g @github/copilot`.");
}

}  // namespace
}  // namespace vexo::wingman
