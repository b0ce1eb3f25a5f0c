// The registry of contributions: removal of exactly one registration, lookups and observers.

#include "Host/ContributionRegistry.h"

#include <gtest/gtest.h>

namespace vexo::host {
namespace {

// Exercises ContributionRegistry through the Off that each add returns, which removes that one
// registration. Entries are looked up by kind and id, by kind alone, by plug-in or, for tools, by
// name. Each test fills its own registry using the two small builders here.
Contribution command(std::string id) { return Contribution::Command{std::move(id), "Title"}; }

Contribution tool(std::string id, std::string name) {
    Contribution::MCPTool payload;
    payload.id = std::move(id);
    payload.name = std::move(name);
    return payload;
}

TEST(ContributionRegistry, OffRemovesExactlyItsOwnRegistrationOnce) {
    ContributionRegistry registry;
    std::vector<std::pair<std::string, ContributionRegistry::Change>> changes;
    Off observation = registry.observe([&](const ContributionRegistry::Entry& entry, ContributionRegistry::Change change) {
        changes.emplace_back(entry.contribution.id(), change);
    });

    Off first = registry.add(command("a.same"), "a");
    Off second = registry.add(command("a.same"), "a");
    Off other = registry.add(tool("b.tool", "tool"), "b");
    ASSERT_EQ(registry.size(), 3u);

    first();
    // The repeated call must not take the twin that shares both id and plug-in, so the size stays
    // at 2.
    first();
    ASSERT_EQ(registry.size(), 2u);
    auto left = registry.find(ContributionKind::commands, "a.same");
    ASSERT_NE(left, nullptr);
    // Serials follow the order of registration from 1, so 2 shows that the second twin is the one
    // left.
    EXPECT_EQ(left->serial, 2u);
    EXPECT_EQ(registry.ofKind(ContributionKind::mcpTools).size(), 1u);
    // Three adds and one removal make 4; the repeated call reports nothing.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes.back().second, ContributionRegistry::Change::removed);

    observation();
    second();
    // The observer was detached first, so this removal goes unrecorded.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(registry.ofPlugin("a").size(), 0u);
    EXPECT_EQ(registry.ofPlugin("b").size(), 1u);
}

TEST(ContributionRegistry, ToolsAreFoundByTheNameAgentsCallAndTheEarliestWins) {
    ContributionRegistry registry;
    Off first = registry.add(tool("one.ask", "ask"), "one");
    Off second = registry.add(tool("two.ask", "ask"), "two");
    EXPECT_EQ(registry.tool("ask")->plugin, "one");
    // The lookup goes by the payload's name, so the contribution id finds nothing.
    EXPECT_EQ(registry.tool("one.ask"), nullptr);
    first();
    EXPECT_EQ(registry.tool("ask")->plugin, "two");
}

TEST(ContributionRegistry, AnOffOutlivingTheRegistryDoesNothing) {
    Off off;
    {
        ContributionRegistry registry;
        off = registry.add(command("a.b"), "a");
    }
    off();
}

}  // namespace
}  // namespace vexo::host
