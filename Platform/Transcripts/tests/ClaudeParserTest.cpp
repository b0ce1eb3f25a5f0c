// Tests of the Claude Code parser: prompts and their unwrapping, notices, replies, tool calls with
// their summaries and results, titles, model and working folder.

#include "Transcripts/ClaudeParser.h"

#include "Transcripts/Log.h"

#include "Images/Bitmap.h"

#include "Base/Base64.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::transcripts {
namespace {

// Feeds hand-written JSON records to a ClaudeParser and checks the Log they leave behind. Small
// builders glue the records together as text, parseClaude decodes them and feeds them in order to
// one fresh parser, and the tests read entries, title, model and folder from the returned log. The
// order of the records matters, since a tool result has to follow its call and later titles,
// models and folders replace earlier ones. This builder is the one that escapes: text with quotes
// or line feeds must pass through it before it is glued into a record.
std::string claudeQuote(std::string_view text) {
    std::string out;
    base::appendJsonString(out, text, base::JsonSlash::plain);
    return out;
}

// Parser and log are both local, so nothing carries over from one call to the next: a test about
// records that affect each other must pass them in a single call.
Log parseClaude(const std::vector<std::string>& records) {
    ClaudeParser parser;
    Log log;
    for (const std::string& record : records) parser.feed(base::parseJson(record), log);
    return log;
}

// Makes a prompt whose content is a plain string, not a list of blocks. The text is escaped here
// and so may hold quotes, tags and line feeds; the uuid goes in as it is.
std::string claudePrompt(std::string_view text, std::string_view uuid = "u1") {
    return R"({"type":"user","uuid":")" + std::string(uuid) + R"(","message":{"role":"user","content":)" + claudeQuote(text) + "}}";
}
// `content` is the inside of the block list, already valid JSON with its own commas, and is not
// escaped. `extra` lands right after the uuid's closing quote, so it must begin with a comma:
// `,"isMeta":true` gives `"uuid":"u2","isMeta":true,"message":...`.
std::string claudeBlocks(std::string_view type, std::string_view content, std::string_view uuid = "u1", std::string_view extra = "") {
    return R"({"type":")" + std::string(type) + R"(","uuid":")" + std::string(uuid) + "\"" + std::string(extra) +
           R"(,"message":{"content":[)" + std::string(content) + "]}}";
}
// The data is not checked or encoded here, which lets a test pass text that is no base64 at all.
std::string claudePictureBlock(std::string_view data) {
    return R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":")" + std::string(data) + R"("}})";
}
// The pixel buffer must match the size at four bytes a pixel: 2 x 3 x 4 = 24. The uneven sides let
// a test tell width from height.
std::string claudePNG() {
    return base::base64Encode(*images::encodePNG(images::Bitmap{2, 3, std::vector<std::uint8_t>(24, 0)}));
}

// Returns a copy, because callers pass a temporary log that is gone once the statement ends. The
// single entry must be a prompt, as user() is dereferenced.
Entry::User claudeOnlyUser(const Log& log) {
    EXPECT_EQ(log.entries().size(), 1u);
    return *log.entries()[0].user();
}

// The record would otherwise give both an entry and a folder, so both are checked: the flag has to
// be seen before the parser takes the folder.
TEST(ClaudeParser, SidechainRecordsChangeNothing) {
    Log log = parseClaude({R"({"type":"user","isSidechain":true,"cwd":"/side","uuid":"s","message":{"content":"hi"}})"});
    EXPECT_TRUE(log.entries().empty());
    EXPECT_FALSE(log.cwd());
}

// Among titles of the same kind the later one wins, but a custom title holds even against an
// ai-title that comes after it. A title record without its text leaves the earlier title standing.
TEST(ClaudeParser, ThePersonsTitleWinsOverTheAgents) {
    auto ai = [](std::string_view t) { return R"({"type":"ai-title","aiTitle":")" + std::string(t) + "\"}"; };
    auto custom = [](std::string_view t) { return R"({"type":"custom-title","customTitle":")" + std::string(t) + "\"}"; };
    EXPECT_EQ(parseClaude({ai("A"), ai("B")}).title(), "B");
    EXPECT_EQ(parseClaude({custom("C"), ai("D")}).title(), "C");
    EXPECT_EQ(parseClaude({custom("C"), custom("E")}).title(), "E");
    EXPECT_EQ(parseClaude({ai("A"), R"({"type":"ai-title"})"}).title(), "A");
}

TEST(ClaudeParser, PromptsBecomeUserEntriesUnlessMeta) {
    Log log = parseClaude({R"({"type":"user","uuid":"u1","cwd":"/w","timestamp":"2025-06-01T12:30:45Z","message":{"content":"hello"}})"});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].id, "u1");
    EXPECT_EQ(log.entries()[0].user()->text, "hello");
    EXPECT_TRUE(log.entries()[0].at);
    EXPECT_EQ(log.cwd(), "/w");
    // The meta flag alone makes the difference here: the content is an ordinary string that would
    // otherwise become a prompt.
    EXPECT_TRUE(parseClaude({R"({"type":"user","isMeta":true,"message":{"content":"injected"}})"}).entries().empty());
    // Without a uuid the entry still gets an id.
    EXPECT_FALSE(parseClaude({R"({"type":"user","message":{"content":"x"}})"}).entries()[0].id.empty());
}

// A result makes no entry of its own; it is written into the entry of the call with the same id.
// That must also happen in a record marked meta, whose prompts are dropped, or the call would stay
// without its result. A result whose id matches no call is passed over, so one entry remains from
// three records.
TEST(ClaudeParser, ToolResultsCompleteTheirCallsEvenInMetaRecords) {
    std::string call = claudeBlocks("assistant", R"({"type":"tool_use","id":"T","name":"Bash","input":{"command":"ls"}})", "a1");
    std::string longResult = std::string(10000, 'r');
    Log log = parseClaude({
        call,
        claudeBlocks("user", R"({"type":"tool_result","tool_use_id":"T","content":[{"type":"text","text":")" + longResult + R"("}],"is_error":true})",
               "u2", R"(,"isMeta":true)"),
        claudeBlocks("user", R"({"type":"tool_result","tool_use_id":"none","content":"lost"})", "u3"),
    });
    ASSERT_EQ(log.entries().size(), 1u);
    const Tool& tool = *log.entries()[0].tool();
    EXPECT_TRUE(tool.failed);
    // The 10000 characters are cut to the first 6000, then a line feed and an ellipsis (three
    // bytes in UTF-8) show that more followed.
    EXPECT_EQ(*tool.result, std::string(6000, 'r') + "\n\xE2\x80\xA6");
    EXPECT_EQ(tool.command, "ls");
}

TEST(ClaudeParser, PicturePlaceholdersGoOnlyWithTheirPictures) {
    std::string text = "  [Image #1] look at this";
    // The picture's block comes before the text that mentions it, and the placeholder goes
    // together with the spaces around it.
    Entry::User pictured = claudeOnlyUser(parseClaude({claudeBlocks("user", claudePictureBlock(claudePNG()) + R"(,{"type":"text","text":)" + claudeQuote(text) + "}")}));
    EXPECT_EQ(pictured.text, "look at this");
    ASSERT_EQ(pictured.images.size(), 1u);
    EXPECT_EQ(pictured.images[0].width, 2);
    EXPECT_EQ(pictured.images[0].height, 3);

    // The same text without a picture is only trimmed; the placeholder stays, since nothing else
    // would show that a picture was meant.
    EXPECT_EQ(claudeOnlyUser(parseClaude({claudePrompt(text)})).text, "[Image #1] look at this");

    // A picture that can't be decoded still counts: the prompt gets an entry with empty text and a
    // picture without data, its width left at 0.
    Entry::User alone = claudeOnlyUser(parseClaude({claudeBlocks("user", claudePictureBlock("not base64!"))}));
    EXPECT_EQ(alone.text, "");
    ASSERT_EQ(alone.images.size(), 1u);
    EXPECT_FALSE(alone.images[0].data);
    EXPECT_EQ(alone.images[0].width, 0);
}

TEST(ClaudeParser, PromptsThatAreNoticesOrCommands) {
    struct Case {
        std::string text;
        std::optional<std::string> event;  // nothing: no entry at all
    };
    // The two interruption texts differ only in their ending, yet just the first gives an event,
    // so they can't be matched by a shared prefix. A command joins its name and arguments with a
    // space, which is left out when the arguments are empty. Other text that begins with a tag
    // adds nothing, even when a person typed it, and neither does blank text.
    const Case cases[] = {
        {"[Request interrupted by user]", "Stopped"},
        {"[Request interrupted by user for tool use]", std::nullopt},
        {"<command-name>/model</command-name>\n<command-args>opus</command-args>", "/model opus"},
        {"<command-name>/model</command-name>\n<command-args></command-args>", "/model"},
        {"<system-reminder>remember</system-reminder>", std::nullopt},
        {"<b>typed by a person</b>", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Log log = parseClaude({claudePrompt(c.text)});
        if (!c.event) {
            EXPECT_TRUE(log.entries().empty());
            continue;
        }
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].event()->text, *c.event);
    }
    // The flag decides, not the content: the summary's own text is replaced by a fixed notice.
    Log compacted = parseClaude({R"({"type":"user","uuid":"c","isCompactSummary":true,"message":{"content":"summary"}})"});
    EXPECT_EQ(compacted.entries()[0].event()->text, "Earlier messages were compacted");
}

TEST(ClaudeParser, WrappedPromptsUnwrapIntoTheirParts) {
    // Each wrapped part becomes its own prompt, trimmed, and the text between the parts is
    // dropped. Since one record now gives two entries, the uuid gets a suffix counted from 0 to
    // keep the ids apart.
    Log two = parseClaude({claudePrompt("<mx from=\"a\"> one </mx> between <mx from=\"b\">two</mx>", "u9")});
    ASSERT_EQ(two.entries().size(), 2u);
    EXPECT_EQ(two.entries()[0].id, "u9-0");
    EXPECT_EQ(two.entries()[0].user()->text, "one");
    EXPECT_EQ(two.entries()[1].id, "u9-1");
    EXPECT_EQ(two.entries()[1].user()->text, "two");

    // A single part keeps the bare uuid, with no "-0" added.
    Log one = parseClaude({claudePrompt("<mx from=\"a\">\nonly\n</mx>", "u9")});
    ASSERT_EQ(one.entries().size(), 1u);
    EXPECT_EQ(one.entries()[0].id, "u9");

    EXPECT_EQ(claudeOnlyUser(parseClaude({claudePrompt("<pasted_content id=\"1\">pasted text</pasted_content>")})).text, "pasted text");
    // Tags that remove nothing unwrap to the same text: it ends as an ordinary prompt (here one
    // that begins with "<", so nothing).
    EXPECT_TRUE(parseClaude({claudePrompt("<pasted_content never closed")}).entries().empty());

    std::string nested;
    for (int i = 0; i < 5000; ++i) nested += "<mx a>";
    nested += "deep";
    for (int i = 0; i < 5000; ++i) nested += "</mx>";
    parseClaude({claudePrompt(nested)});  // bounded: no exhausted stack
}

TEST(ClaudeParser, QueuedCommandsCountOnlyAsHumanTurns) {
    auto queued = [](bool human) {
        // The literal is made a std::string first because two character pointers can't be added.
        // The timestamp sits inside the attachment, and the record itself has none.
        return std::string(R"({"type":"attachment","uuid":"q","attachment":{"type":"queued_command","prompt":"next","humanTurn":)") +
               (human ? "true" : "false") + R"(,"timestamp":"2025-06-01T12:00:00Z"}})";
    };
    EXPECT_TRUE(parseClaude({queued(false)}).entries().empty());
    Log log = parseClaude({queued(true)});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].user()->text, "next");
    EXPECT_TRUE(log.entries()[0].at);  // the attachment's own time
}

TEST(ClaudeParser, AssistantBlocksInOrderWithDerivedIds) {
    // The closing text block is empty and adds no entry, so four blocks give three. Thinking and
    // text take ids derived from the record's uuid, while the call keeps its own id, the one a
    // later result names.
    Log log = parseClaude({claudeBlocks("assistant",
                            R"({"type":"thinking","thinking":"hmm"},{"type":"text","text":"done"},)"
                            R"({"type":"tool_use","id":"T","name":"Write","input":{"file_path":"/w/a.c","content":"x"}},)"
                            R"({"type":"text","text":""})",
                            "a1", R"(,"cwd":"/w")")});
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries()[0].id, "a1-0");
    EXPECT_EQ(log.entries()[0].thinking()->text, "hmm");
    EXPECT_EQ(log.entries()[1].id, "a1-1");
    EXPECT_EQ(log.entries()[1].assistant()->text, "done");
    EXPECT_EQ(log.entries()[2].id, "T");
    const Tool& tool = *log.entries()[2].tool();
    // The path is shortened against the record's folder: "/w/a.c" under "/w" becomes "a.c", while
    // `path` keeps the full form.
    EXPECT_EQ(tool.summary, "a.c");
    EXPECT_EQ(tool.path, "/w/a.c");
    // The input is printed anew, not copied: its keys come out sorted, "content" before
    // "file_path", though the record has them the other way round.
    EXPECT_EQ(tool.input, "{\n  \"content\" : \"x\",\n  \"file_path\" : \"/w/a.c\"\n}");
    EXPECT_FALSE(tool.result);
}

TEST(ClaudeParser, SyntheticNoAnswerAddsNothing) {
    auto reply = [](std::string_view model) {
        return R"({"type":"assistant","uuid":"a","message":{"model":")" + std::string(model) +
               R"(","content":[{"type":"text","text":"No response requested."}]}})";
    };
    // Both records hold the same text, so only the model name tells them apart. The synthetic one
    // must neither add an entry nor replace the model already known.
    Log synthetic = parseClaude({reply("claude-opus"), reply("<synthetic>")});
    EXPECT_EQ(synthetic.entries().size(), 1u);
    EXPECT_EQ(synthetic.model(), "claude-opus");
}

TEST(ClaudeParser, ToolSummaries) {
    struct Case {
        std::string name;
        std::string input;
        std::string summary;
    };
    // Bash prefers its description and falls back to the first line of the command when that is
    // empty. Paths under "/p/proj" are shortened and others stay whole. A to-do list is counted
    // only if it really is a list. The "mcp__x__y" cases have no rule of their own and show the
    // first non-empty string, so the empty "a" is skipped for "b" and a number gives nothing.
    const Case cases[] = {
        {"Bash", R"({"description":"List files","command":"ls -la"})", "List files"},
        {"Bash", R"({"description":"","command":"ls -la\nmore"})", "ls -la"},
        {"Grep", R"({"pattern":"foo","path":"/p/proj/src"})", "foo in src"},
        {"Grep", R"({"path":"/p/proj/src"})", "src"},
        {"Read", R"({"notebook_path":"/elsewhere/n.ipynb"})", "/elsewhere/n.ipynb"},
        {"Glob", R"({"pattern":"**/*.c"})", "**/*.c"},
        {"WebSearch", R"({"query":"vexo"})", "vexo"},
        {"Task", R"({"prompt":"p"})", ""},
        {"TodoWrite", R"({"todos":[{},{},{}]})", "3 to-dos"},
        {"TodoWrite", R"({"todos":"three"})", ""},
        {"mcp__x__y", R"({"b":"x","a":""})", "x"},
        {"mcp__x__y", R"({"n":1})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.input);
        EXPECT_EQ(ClaudeParser::summary(c.name, base::parseJson(c.input), std::string("/p/proj")), c.summary);
    }
}

TEST(ClaudeParser, ModelAndFolderComeFromTheLatestRecords) {
    // The second record's content is no list, yet its model and folder still count, so they are
    // read independently of the blocks.
    Log log = parseClaude({
        R"({"type":"assistant","cwd":"/a","message":{"model":"m1","content":[]}})",
        R"({"type":"assistant","cwd":"/b","message":{"model":"m2","content":"not a list"}})",
        R"({"type":"permission-mode","permissionMode":"plan"})",
    });
    EXPECT_EQ(log.model(), "m2");
    EXPECT_EQ(log.cwd(), "/b");
    EXPECT_TRUE(log.entries().empty());
}

}  // namespace
}  // namespace vexo::transcripts
