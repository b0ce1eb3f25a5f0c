// Loading a real plug-in library: the entry symbol, the factory's one reference, activation
// against the fake host, every kind of contribution, and disposal.

#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>

namespace vexo {
namespace {

// Loads a real plug-in library and follows it through its life against a fake host. The library is
// opened, its entry function is looked up and called, and the raw pointer it returns becomes a
// shared factory. The factory makes plug-in objects, which register their contributions through a
// scope while the host records them. A scope must exist before activation, and disposing it is
// what withdraws the registrations.
std::string pluginPath() { return (testing::testPluginFolder() / "libAllKindsTestPlugin.so").string(); }

// The library stays open for the life of the test process: its code backs what it registered.
std::shared_ptr<PluginFactory> loadFactory() {
    // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails at loading
    // and not at some later call. RTLD_LOCAL keeps its own symbols from serving libraries loaded
    // afterwards.
    void* library = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(dlerror());
    // A string_view does not promise a terminating null, so the name is copied into a string; that
    // temporary lives until dlsym has returned.
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    // The entry function is called afresh on each load, so every pointer is taken exactly once.
    return PluginEntry::take(entry());
}

class PluginLoading : public ::testing::Test {
protected:
    // Declared before the host, so it is set up first and destroyed after the host reference
    // below.
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
};

TEST_F(PluginLoading, TakesTheFactoryWithItsOneReference) {
    std::shared_ptr<PluginFactory> factory = loadFactory();
    ASSERT_TRUE(factory);
    // A count of 1 shows that the reference behind the raw pointer was taken over, not added to; a
    // leftover one would make it 2.
    EXPECT_EQ(factory.use_count(), 1);
    EXPECT_EQ(factory->compiledVersion(), VEXOKit::compiledVersion);
    std::shared_ptr<VEXOPlugin> first = factory->makePlugin();
    std::shared_ptr<VEXOPlugin> second = factory->makePlugin();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->handOff(), std::nullopt);
    EXPECT_EQ(PluginEntry::take(nullptr), nullptr);
}

TEST_F(PluginLoading, RegistersEveryKindAndDisposalUndoesThemInReverse) {
    // The factory is a temporary that goes at the end of this statement, so the plug-in object
    // must work without it.
    std::shared_ptr<VEXOPlugin> plugin = loadFactory()->makePlugin();
    std::shared_ptr<PluginScope> scope = host->makeScope("allkinds");
    plugin->activate(scope);

    // The plug-in registers one of each kind, in the kinds' order, under the kind's case name.
    const std::vector<std::string> caseNames{
        "command",      "toolbarItem",  "statusItem",         "sidebarPanel", "tabType",
        "tabDecoration", "viewWrap",    "viewReplacement",    "style",        "opener",
        "agentProvider", "settingsPane", "urlRoute",          "documentType", "mcpTool",
        "launchContributor", "page",    "tabHoverCard",       "appearanceAdjustment",
        "searchProvider", "timelineProvider"};
    // Fatal on purpose: the loop uses the same index for the kinds and the case names, and a
    // surplus registration would read past their ends.
    ASSERT_EQ(host->registrations.size(), allContributionKinds.size());
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < host->registrations.size(); ++i) {
        const auto& registration = host->registrations[i];
        EXPECT_EQ(registration.plugin, "allkinds");
        EXPECT_EQ(registration.contribution.kind(), allContributionKinds[i]);
        EXPECT_EQ(registration.contribution.id(), "allkinds." + caseNames[i]);
        ids.push_back(registration.contribution.id());
    }
    EXPECT_EQ(scope->liveCount(), 21);

    // The payloads arrive as the registrars built them.
    const auto* tool = host->registration("allkinds.mcpTool")->contribution.as<Contribution::MCPTool>();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->name, "mcpTool");
    const auto* documents = host->registration("allkinds.documentType")->contribution.as<Contribution::DocumentType>();
    EXPECT_EQ(documents->extensions, (std::vector<std::string>{"md", "txt"}));
    const auto* provider = host->registration("allkinds.agentProvider")->contribution.as<Contribution::AgentProvider>();
    EXPECT_EQ(provider->name, "agentProvider");
    // The session id is quoted for a shell: the quote is closed, an escaped apostrophe follows and
    // the quote is reopened, so it's becomes 'it'\''s'.
    EXPECT_EQ(provider->command(AgentRequest(SessionID("it's"), "/tmp", std::nullopt, std::nullopt)).command,
              "agent --resume 'it'\\''s'");

    // A child scope disposed first undoes only its own registration.
    std::shared_ptr<PluginScope> child = scope->child("extra");
    child->urlRoute("extra", [](const URL&) {});
    // The 21 registrations, plus 1 for the child and 1 for the route it holds, make 23.
    EXPECT_EQ(scope->liveCount(), 23);
    child->dispose();
    EXPECT_EQ(host->unregistered, std::vector<std::string>{"allkinds.extra"});
    EXPECT_EQ(host->active().size(), 21u);
    EXPECT_EQ(scope->liveCount(), 21);

    plugin->deactivate();
    scope->dispose();
    // The host's list keeps growing, so the child's earlier entry stays in front, followed by the
    // 21 ids from the last registered to the first.
    std::vector<std::string> reversed(ids.rbegin(), ids.rend());
    reversed.insert(reversed.begin(), "allkinds.extra");
    EXPECT_EQ(host->unregistered, reversed);
    EXPECT_TRUE(host->active().empty());
    EXPECT_EQ(scope->liveCount(), 0);
}

TEST_F(PluginLoading, ToolErrorsThrownInThePluginAreCaughtAsTheKitsType) {
    std::shared_ptr<VEXOPlugin> plugin = loadFactory()->makePlugin();
    std::shared_ptr<PluginScope> scope = host->makeScope("allkinds");
    plugin->activate(scope);
    const auto* tool = host->registration("allkinds.mcpTool")->contribution.as<Contribution::MCPTool>();
    ASSERT_TRUE(tool);

    auto good = std::make_shared<MCPCall>(SessionID("s1"), std::map<std::string, JSONValue>{{"text", "hello"}},
                                          std::nullopt);
    // The tool returns a task, which is driven on the fixture's loop until it has finished.
    EXPECT_EQ(rt::runToCompletionForTesting(fixture.loop, tool->run(good)), "hello");

    auto bad = std::make_shared<MCPCall>(SessionID("s1"), std::map<std::string, JSONValue>{{"text", 3}}, std::nullopt);
    try {
        rt::runToCompletionForTesting(fixture.loop, tool->run(bad));
        FAIL() << "the tool accepted a number";
    } catch (const MCPToolError& error) {
        EXPECT_EQ(error.description(), "text must be a text.");
    }
    scope->dispose();
}

}  // namespace
}  // namespace vexo
