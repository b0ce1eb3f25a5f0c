// The automation document: its written form, its refusals, and the new automation it becomes.

#include "tests/ModelBuilders.h"

#include "Model/AutomationFile.h"

namespace vexo::clockwork {
namespace {

using testing::at;

// Takes automations through their document form and back: written to bytes, read again, and turned
// into a new automation. The tests treat the bytes as text, so they can check the layout directly
// and hand the reader documents that the writer would not produce. Reading and becoming an
// automation are separate steps, and one file that was read can make several automations.
std::string textOf(const Data& bytes) { return std::string(bytes.begin(), bytes.end()); }
Data bytesOf(std::string_view text) { return Data(text.begin(), text.end()); }

// Two steps joined by one wire, with a path for the slash check and a title on the second step
// only. Later tests rely on the order, folder at index 0 and agent at index 1.
Automation sample() {
    using V = NodeValue;
    Node folder = testing::step(NodeKind::folder, {{"path", V::text("/Users/a/b")}});
    Node agent = testing::step(NodeKind::agent, {{"prompt", V::text("Check the build")}});
    agent.title = "Checker";
    Automation automation = testing::automationOf({folder, agent}, at("2026-01-15T10:00:00Z"), "Build check");
    automation.edges = {Edge{{folder.id, "place"}, {agent.id, "place"}}};
    return automation;
}

TEST(AutomationFile, WritesSortedIndentedJsonWithPlainSlashesAndReadsItBack) {
    Automation automation = sample();
    std::string text = textOf(AutomationFile::of(automation).data());
    std::vector<std::size_t> keys;
    // The offsets of the keys stand in for their order, since ascending offsets mean alphabetical
    // keys. A key missing before the last would give `npos`, the largest value, and break the
    // order.
    for (const char* key : {"\"edges\"", "\"format\"", "\"name\"", "\"nodes\"", "\"version\""}) keys.push_back(text.find(key));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << text;
    EXPECT_NE(text.find("\"/Users/a/b\""), std::string::npos) << text;
    EXPECT_NE(text.find("\n  \"format\" : \"dev.vexo.automation\""), std::string::npos) << text;
    // JSON allows a slash to be written with a backslash before it; the document must hold the
    // plain form.
    EXPECT_EQ(text.find("\\/"), std::string::npos);

    AutomationFile read = AutomationFile::read(bytesOf(text));
    EXPECT_EQ(read.name, "Build check");
    EXPECT_EQ(read.nodes, automation.nodes);
    EXPECT_EQ(read.edges, automation.edges);
    EXPECT_EQ(read.version, 1);
}

TEST(AutomationFile, RefusesForeignFormatsBeforeNewerVersions) {
    // The version is inserted as raw JSON, so a caller can pass a number or, with quotes of its
    // own, a string.
    auto file = [](std::string_view format, std::string_view version) {
        return bytesOf(R"({"edges":[],"nodes":[],"name":"x","format":")" + std::string(format) + R"(","version":)" +
                       std::string(version) + "}");
    };
    // Turns the three outcomes into text: a refusal gives its message, malformed input gets the
    // "decoding: " prefix and success is "read". One comparison then tells both whether and how a
    // file was refused.
    auto problem = [](const Data& bytes) -> std::string {
        try {
            AutomationFile::read(bytes);
        } catch (const AutomationFile::Problem& refused) {
            return refused.what();
        } catch (const DecodingError& error) {
            return std::string("decoding: ") + error.what();
        }
        return "read";
    };
    EXPECT_EQ(problem(file("dev.vexo.automation", "2")), "This automation was saved by a newer version (format 2).");
    // Only versions above the current 1 are refused, so 0 and -4 are read like 1.
    EXPECT_EQ(problem(file("dev.vexo.automation", "0")), "read");
    EXPECT_EQ(problem(file("dev.vexo.automation", "-4")), "read");
    // Both the format and the version are wrong here. The message is about the format, which shows
    // that it is checked first.
    EXPECT_EQ(problem(file("dev.vexo.automatio", "9")), "This isn't an automation file.");
    // A version of the wrong type and a missing version are decoding errors, not refusals.
    EXPECT_TRUE(problem(file("dev.vexo.automation", "\"1\"")).starts_with("decoding: "));
    EXPECT_TRUE(problem(bytesOf(R"({"edges":[],"nodes":[],"name":"x","format":"dev.vexo.automation"})"))
                    .starts_with("decoding: "));
    EXPECT_TRUE(problem(bytesOf("not json")).starts_with("decoding: "));
}

TEST(AutomationFile, BecomesANewAutomationWithFreshIdsAndOnlyWholeWires) {
    Automation automation = sample();
    // Pausing the automation and turning its notifications off shows that neither setting travels
    // with the file: the new automation is enabled and has no notify choice.
    automation.enabled = false;
    automation.notify = Automation::Notify::off;
    Node stray = testing::step(NodeKind::notify);
    // The stray step is never added to the nodes, so this wire has a start but no end in the
    // document and must not reach the new automation.
    automation.edges.push_back(Edge{{automation.nodes[1].id, "done"}, {stray.id, "start"}});
    AutomationFile file = AutomationFile::read(AutomationFile::of(automation).data());

    Date now = at("2026-02-01T08:00:00Z");
    Automation first = file.automation(now);
    // The same file is used twice to show that ids are made anew each time and not once on
    // reading.
    Automation second = file.automation(now);
    EXPECT_TRUE(first.enabled);
    EXPECT_FALSE(first.notify);
    EXPECT_EQ(first.settled, now);
    EXPECT_EQ(first.name, "Build check");
    std::set<UUID> ids{automation.id, first.id, second.id};
    for (const Automation* each : {&automation, &first, &second})
        for (const Node& step : each->nodes) ids.insert(step.id);
    // Three automation ids and three times two step ids make 9; any id shared between the original
    // and the copies would lower the count.
    EXPECT_EQ(ids.size(), 9u);
    ASSERT_EQ(first.edges.size(), 1u);
    // The remaining wire must name the new steps' ids. Left with the old ids, it would point at
    // steps that the new automation does not have.
    EXPECT_EQ(first.edges[0], (Edge{{first.nodes[0].id, "place"}, {first.nodes[1].id, "place"}}));
    EXPECT_EQ(first.nodes[1].title, "Checker");
    EXPECT_EQ(first.nodes[1].values, automation.nodes[1].values);
}

}  // namespace
}  // namespace vexo::clockwork
