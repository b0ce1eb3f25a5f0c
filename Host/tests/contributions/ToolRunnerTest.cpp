// The tool runner: a call whose arguments the tool's schema or the kit's limits refuse is answered
// with a tool error, and the plug-in's tool never runs.

#include "Host/ToolRunner.h"

#include "Kit/MainThread.h"
#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Task.h"

#include <gtest/gtest.h>

namespace vexo::host {
namespace {

// Calls one tool through the runner, first with arguments that must be refused and then with valid
// ones. The tool counts its runs, so the test can tell an error made by the runner from one made
// by the tool. The registry, workspace and loop are built by hand, so no host is needed.
TEST(ToolRunner, ARefusedCallNeverReachesTheTool) {
    rt::MainLoop loop{std::make_shared<rt::ManualClock>()};
    // Ties the main thread to this loop for the length of the test, and so is declared after the
    // loop it refers to.
    MainThread::Binding binding{loop};
    auto registry = std::make_shared<ContributionRegistry>();
    std::shared_ptr<Workspace> workspace = Workspace::make(registry, {}, loop, std::nullopt);
    // Shared, because the closure holding the counter is moved into the registry while the test
    // goes on reading it.
    auto runs = std::make_shared<int>(0);
    Contribution::MCPTool tool{
        "test.show_url", "show_url", "Shows a page in a tab.",
        JSONValue::object({{"type", "object"},
                           {"properties", JSONValue::object({{"url", JSONValue::object({{"type", "string"}})},
                                                             {"name", JSONValue::object({{"type", "string"}})}})},
                           {"required", JSONValue::array({"url"})}}),
        [runs](std::shared_ptr<MCPCall> call) -> rt::Task<std::string> {
            ++*runs;
            co_return "Showing " + call->text("url");
        }};
    Off registered = registry->add(Contribution(std::move(tool)), "test");

    struct Case {
        std::map<std::string, JSONValue> arguments;
        std::string refused;
    };
    for (const Case& c : {
             // The name has 4 << 20 = 4,194,304 characters. The schema asks only for a string, so
             // the limit of 200 comes from the kit.
             Case{{{"url", "https://example.com/"}, {"name", std::string(4u << 20, 'n')}},
                  "name is longer than 200 characters."},
             Case{{{"url", "https://example.com/"}, {"name", std::string("Docs\0", 5)}}, "name holds a control character."},
             Case{{{"url", 5}}, "url must be a text."},
             Case{{}, "url is required."},
         }) {
        SCOPED_TRACE(c.refused);
        ToolOutcome outcome =
            rt::runToCompletionForTesting(loop, runTool(*registry, *workspace, "show_url", SessionID("s1"), c.arguments));
        EXPECT_EQ(outcome.status, ToolOutcome::Status::toolError);
        EXPECT_EQ(outcome.text, c.refused);
    }
    // Checked before the valid call, which raises the counter to 1. That call also shows that the
    // tool can be reached, so the zero means refusal.
    EXPECT_EQ(*runs, 0);

    ToolOutcome shown = rt::runToCompletionForTesting(
        loop, runTool(*registry, *workspace, "show_url", SessionID("s1"), {{"url", "https://example.com/"}, {"name", "Docs"}}));
    EXPECT_EQ(shown.status, ToolOutcome::Status::ok);
    EXPECT_EQ(shown.text, "Showing https://example.com/");
    EXPECT_EQ(*runs, 1);
}

}  // namespace
}  // namespace vexo::host
