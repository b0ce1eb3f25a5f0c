// Tests of the Codex rollout summary: the turn state, the latest prompt and the latest reply.

#include "Tail.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::quillbridge {
namespace {

// Builds small rollout logs out of JSON lines and checks the summary that tail() gives for them.
// userMessage and turnEvent wrap their payloads through eventRecord, while assistantMessage writes
// a response_item record of its own; the helpers end a record with a newline, so cases can join
// them into one file. The test writes a case's log to a scratch folder and compares the whole Tail
// value.
std::string eventRecord(std::string_view payload) {
    return "{\"type\":\"event_msg\",\"payload\":" + std::string(payload) + "}\n";
}
std::string userMessage(std::string_view json) { return eventRecord(R"({"type":"user_message","message":)" + std::string(json) + "}"); }
std::string turnEvent(std::string_view type) { return eventRecord(R"({"type":")" + std::string(type) + "\"}"); }
// Takes a JSON array of content parts rather than a quoted string, so a case can split one reply
// over several parts. The last two braces close the payload and then the record.
std::string assistantMessage(std::string_view contentJson) {
    return R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":)" +
           std::string(contentJson) + "}}\n";
}

TEST(Tail, SummarisesTheNewestRecords) {
    struct Case {
        std::string name;
        std::string rollout;
        Tail expected;
    };
    // Fields that an expected value leaves out must hold their defaults, so `{}` also demands no
    // prompt and no reply.
    const std::vector<Case> cases{
        {"started after complete is busy",
         userMessage(R"("first")") + turnEvent("task_started") + turnEvent("task_complete") + turnEvent("task_started"),
         {.lastPrompt = "first", .busy = true}},
        {"aborted after started is idle", turnEvent("task_started") + turnEvent("turn_aborted"), {}},
        {"prompt trimmed; one beginning with < skipped",
         userMessage(R"("  fix tests\n")") + userMessage(R"("<environment_context>")"), {.lastPrompt = "fix tests"}},
        {"completed user item joins its texts",
         eventRecord(R"({"type":"item_completed","item":{"type":"UserMessage","content":[{"text":"a"},{"text":"b"}]}})"),
         {.lastPrompt = "ab"}},
        {"reply parts joined; blank reply skipped",
         assistantMessage(R"([{"type":"output_text","text":"Done "},{"text":"here."}])") +
             assistantMessage(R"([{"text":"  "},{"text":"\n"}])"),
         {.reply = "Done here."}},
        {"a reply from an earlier turn still counts",
         assistantMessage(R"([{"text":"old"}])") + userMessage(R"("new")") + turnEvent("task_started"),
         {.lastPrompt = "new", .busy = true, .reply = "old"}},
        {"half-written last line", userMessage(R"("ask")") + turnEvent("task_complete") + R"({"type":"event_msg","pay)",
         {.lastPrompt = "ask"}},
        {"empty rollout", "", {}},
    };
    testing::ScratchFolder folder;
    for (const Case& c : cases) {
        // EXPECT_EQ does not end the loop, so one run can report several failing cases; the trace
        // says which they were.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tail(folder.file("rollout.jsonl", c.rollout)), c.expected);
    }
    // Nothing was written under this name: a rollout that does not exist must read like an empty
    // one.
    EXPECT_EQ(tail(folder / "missing.jsonl"), Tail{});
}

}  // namespace
}  // namespace vexo::quillbridge
