// Tests of the Codex rollout parser: working folder and model, prompts with pictures, replies,
// reasoning, tool calls with their summaries and results, interruptions.

#include "Transcripts/CodexParser.h"

#include "Transcripts/Log.h"

#include "Images/Bitmap.h"

#include "Base/Base64.h"
#include "Base/JsonParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::transcripts {
namespace {

// Checks how a CodexParser turns rollout records into a Log, and how it sums up tool calls in one
// line. codexRecord wraps a payload in the outer record, parseCodex feeds such records in order to
// one fresh parser, and the tests read the entries, folder and model left in the log. A result
// must come after the call whose id it names, and the latest folder and model win. Summaries are
// also tested directly, with no log involved.
Log parseCodex(const std::vector<std::string>& records) {
    CodexParser parser;
    Log log;
    for (const std::string& record : records) parser.feed(base::parseJson(record), log);
    return log;
}

// The payload must be valid JSON already, as it is glued in unescaped. The ordinal matters to
// tests that check ids: an entry whose payload has no id of its own takes it, so ordinal 4 gives
// the id "4".
std::string codexRecord(std::string_view type, std::string_view payload, int ordinal = 1) {
    return R"({"timestamp":"2025-06-01T12:30:45.5Z","type":")" + std::string(type) + R"(","ordinal":)" +
           std::to_string(ordinal) + R"(,"payload":)" + std::string(payload) + "}";
}

TEST(CodexParser, FolderAndModelFollowTheLatestRecords) {
    // Both kinds of record can set the folder, so "/b" from the later one replaces "/a".
    Log log = parseCodex({codexRecord("session_meta", R"({"cwd":"/a"})"), codexRecord("turn_context", R"({"model":"gpt-5","cwd":"/b"})")});
    EXPECT_EQ(log.cwd(), "/b");
    EXPECT_EQ(log.model(), "gpt-5");
    EXPECT_TRUE(log.entries().empty());
}

TEST(CodexParser, PromptsWithTextAndPictures) {
    // Four bytes a pixel: 6 x 4 x 4 = 96.
    std::string png = base::base64Encode(*images::encodePNG(images::Bitmap{6, 4, std::vector<std::uint8_t>(96, 0)}));
    // An empty message still makes a prompt, but one that is a number doesn't. In the completed
    // item, the two image parts give two pictures and the part of unknown type gives none. The
    // finished agent message adds nothing, so two entries come from four records.
    Log log = parseCodex({
        codexRecord("event_msg", R"({"type":"user_message","message":""})", 1),
        codexRecord("event_msg", R"({"type":"user_message","message":5})", 2),
        codexRecord("event_msg", R"({"type":"item_completed","item":{"type":"UserMessage","id":"m1","content":[)"
                            R"({"type":"text","text":"look"},{"type":"input_image","image_url":"data:image/png;base64,)" +
                                png + R"("},{"type":"local_image","path":"/x.png"},{"type":"other"}]}})",
               3),
        codexRecord("event_msg", R"({"type":"item_completed","item":{"type":"AgentMessage","content":[]}})", 4),
    });
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].id, "1");
    EXPECT_EQ(log.entries()[0].user()->text, "");
    const Entry& pictured = log.entries()[1];
    EXPECT_EQ(pictured.id, "m1");
    EXPECT_EQ(pictured.user()->text, "look");
    ASSERT_EQ(pictured.user()->images.size(), 2u);
    EXPECT_EQ(pictured.user()->images[0].width, 6);
    EXPECT_EQ(pictured.user()->images[0].height, 4);
    EXPECT_EQ(pictured.user()->images[1], Picture());  // an image part without a data URL
    EXPECT_TRUE(pictured.at);
}

TEST(CodexParser, RepliesReasoningAndInterruptions) {
    // Three of the six records add nothing: the message with the user role, the reasoning with an
    // empty summary and the record of unknown kind, even though its payload looks like a message.
    // The reply's two parts are joined by a line feed. It has an id of its own, "r1", while the
    // reasoning falls back to its ordinal.
    Log log = parseCodex({
        codexRecord("response_item", R"({"type":"message","role":"user","content":[{"type":"input_text","text":"mine"}]})", 1),
        codexRecord("response_item", R"({"type":"message","role":"assistant","id":"r1","content":[{"text":"a"},{"text":"b"}]})", 2),
        codexRecord("response_item", R"({"type":"reasoning","summary":[]})", 3),
        codexRecord("response_item", R"({"type":"reasoning","summary":[{"type":"summary_text","text":"thought"}]})", 4),
        codexRecord("event_msg", R"({"type":"turn_aborted"})", 5),
        codexRecord("unknown_kind", R"({"type":"message"})", 6),
    });
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries()[0].id, "r1");
    EXPECT_EQ(log.entries()[0].assistant()->text, "a\nb");
    EXPECT_EQ(log.entries()[1].id, "4");
    EXPECT_EQ(log.entries()[1].thinking()->text, "thought");
    EXPECT_EQ(log.entries()[2].event()->text, "Interrupted");
}

TEST(CodexParser, CallsShowTheirArgumentsAndTakeTheirResults) {
    // The arguments are a string that itself holds JSON, hence the doubled quoting, and have to be
    // parsed a second time. An output may be an object, whose `success` tells whether the call
    // failed, or a plain string, which counts as no failure. The last output names an unknown call
    // and is dropped, so "c3" stays without a result.
    Log log = parseCodex({
        codexRecord("response_item", R"({"type":"function_call","name":"exec_command","arguments":"{\"cmd\":\"ls -la\"}","call_id":"c1"})"),
        codexRecord("response_item", R"({"type":"function_call","name":"exec_command","arguments":"not json","call_id":"c2"})"),
        codexRecord("response_item", R"({"type":"custom_tool_call","name":"apply_patch","input":"*** Begin Patch","call_id":"c3"})"),
        codexRecord("response_item", R"({"type":"function_call_output","call_id":"c1","output":{"content":"boom","success":false}})"),
        codexRecord("response_item", R"({"type":"function_call_output","call_id":"c2","output":"plain"})"),
        codexRecord("response_item", R"({"type":"custom_tool_call_output","call_id":"none","output":"lost"})"),
    });
    ASSERT_EQ(log.entries().size(), 3u);
    const Tool& parsed = *log.entries()[0].tool();
    EXPECT_EQ(log.entries()[0].id, "c1");
    EXPECT_EQ(parsed.summary, "ls -la");
    // Arguments that parse are printed anew with indentation; the second call's, which don't, are
    // shown just as they came.
    EXPECT_EQ(parsed.input, "{\n  \"cmd\" : \"ls -la\"\n}");
    EXPECT_EQ(parsed.result, "boom");
    EXPECT_TRUE(parsed.failed);
    const Tool& raw = *log.entries()[1].tool();
    EXPECT_EQ(raw.summary, "");  // exec_command without "cmd": no fallback
    EXPECT_EQ(raw.input, "not json");
    EXPECT_EQ(raw.result, "plain");
    EXPECT_FALSE(raw.failed);
    EXPECT_FALSE(log.entries()[2].tool()->result);
}

TEST(CodexParser, ToolSummaries) {
    // Five commands, more than a summary shows, so that the cut after the third can be seen.
    std::string five;
    for (int i = 1; i <= 5; ++i) five += "cmd: \"run " + std::to_string(i) + "\"\n";
    struct Case {
        std::string name;
        std::string arguments;
        std::optional<std::string> raw;
        std::string summary;
    };
    // A shell command may be a list, where the script after "-lc" is shown, or a plain string. A
    // patch lists the files named in its header lines, shortened when they lie under "/p/proj".
    // For exec, quoted commands are picked out of the raw text, at most three with an ellipsis for
    // the rest; an escaped quote doesn't end a command and keeps its backslash. Without such
    // commands the raw text itself is shown. In the last case "a" wins over "b" although it is
    // written second.
    const Case cases[] = {
        {"shell", R"({"command":["bash","-lc","npm test"]})", std::nullopt, "npm test"},
        {"local_shell", R"({"command":[]})", std::nullopt, ""},
        {"shell", R"({"command":"npm test","workdir":"/w"})", std::nullopt, "npm test"},
        {"apply_patch", "{}", "*** Begin Patch\n*** Update File: /p/proj/src/a.c\n\n*** Add File: /opt/b.c\n*** End Patch",
         "src/a.c, /opt/b.c"},
        {"exec", "{}", five, "run 1 \xC2\xB7 run 2 \xC2\xB7 run 3 \xE2\x80\xA6"},
        {"exec", "{}", R"(cmd: "say \"hi\"")", R"(say \"hi\")"},
        {"exec", "{}", "no commands here", "no commands here"},
        {"read", R"({"token":"gAAAAABkZ","z":1})", "first line\nsecond", "first line"},
        {"read", R"({"b":"second","a":"first"})", std::nullopt, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.arguments);
        EXPECT_EQ(CodexParser::summary(c.name, base::parseJson(c.arguments), c.raw, std::string("/p/proj")), c.summary);
    }
}

TEST(CodexParser, RecordsWithoutOrdinalGetAnId) {
    // Only the first record gives an entry: the second has no outer type and the third's payload
    // is not an object. With neither ordinal nor timestamp, the entry still needs an id that isn't
    // empty, and its time stays unset.
    Log log = parseCodex({R"({"type":"event_msg","payload":{"type":"turn_aborted"}})", R"({"payload":{"type":"turn_aborted"}})",
                     R"({"type":"event_msg","payload":"no object"})"});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_FALSE(log.entries()[0].id.empty());
    EXPECT_FALSE(log.entries()[0].at);
}

}  // namespace
}  // namespace vexo::transcripts
