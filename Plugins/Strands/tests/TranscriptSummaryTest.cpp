// Tests of the transcript summary reader: titles, working folders, prompt previews and the text
// rules that shape them.

#include "TranscriptIndex.h"

#include "ClaudeHome.h"

#include <gtest/gtest.h>

namespace vexo::strands {
namespace {

using testing::ClaudeHome;
namespace line = testing::line;

// Checks what TranscriptIndex makes of a transcript, through whole files and through its text
// helpers. The file tests write JSON lines into a ClaudeHome, pass the path to the reader and
// compare the entry's title, folder, preview, size and date. The helper tests call stringValue,
// firstLine, oneLine and isPrompt directly on short texts. This one date goes both to the writers
// of the files and to the reader, so an entry's modified field can be compared with it.
const Date when = Date(std::chrono::seconds(1767225600));

TranscriptIndex::Entry summarise(const std::filesystem::path& file) {
    return TranscriptIndex::read(file, static_cast<std::int64_t>(std::filesystem::file_size(file)), when);
}

TEST(TranscriptSummary, TitleFolderAndPreviewFromTheRecords) {
    ClaudeHome home;
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::optional<std::string> title;
        std::optional<std::string> preview;
    };
    // An absent title or preview means the entry must hold none, not an empty text. A custom title
    // wins whatever its place: in the first case the ai title comes after it and still loses. A
    // last-prompt counts only when it reads as a prompt, so "  " and "<command-name>/x" both give
    // way to "typed one".
    const Case cases[] = {
        {"custom title beats a later ai title",
         {line::typedPrompt("fix it"), line::customTitle("Mine"), line::aiTitle("Generated")}, "Mine", "fix it"},
        {"the later custom title wins", {line::customTitle("Old"), line::customTitle("New")}, "New", std::nullopt},
        {"the later ai title wins", {line::aiTitle("A"), line::aiTitle("B")}, "B", std::nullopt},
        {"the latest last-prompt is the preview",
         {line::typedPrompt("first"), line::lastPrompt("earlier"), line::lastPrompt("latest")}, std::nullopt, "latest"},
        {"blank and tag last-prompts fall back to the typed prompt",
         {line::typedPrompt("typed one"), line::lastPrompt("  "), line::lastPrompt("<command-name>/x")}, std::nullopt,
         "typed one"},
        {"a prompt not typed, or meta, never gives the preview",
         {R"({"type":"user","message":{"content":"tool said"}})",
          R"({"type":"user","isMeta":true,"promptSource":"typed","message":{"content":"injected"}})",
          line::typedPrompt("real one")},
         std::nullopt, "real one"},
        {"the text block after an image block",
         {R"({"type":"user","promptSource":"typed","message":{"content":[{"type":"image","source":{"type":"base64","data":"AAAA"}},{"type":"text","text":"look"}]}})"},
         std::nullopt, "look"},
        {"a title line whose first key is not type is not read",
         {R"({"customTitle":"Hidden","type":"custom-title"})", line::aiTitle("Seen")}, "Seen", std::nullopt},
        {"a title line of the wrong types is passed over",
         {line::aiTitle("Good"), R"({"type":"ai-title","aiTitle":7})"}, "Good", std::nullopt},
        {"sidechains, compaction, tool results and the rest give nothing",
         {R"({"type":"assistant","isSidechain":true,"message":{"content":[{"type":"text","text":"x"}]}})",
          R"({"type":"permission-mode","permissionMode":"plan"})", R"({"type":"pr-link","prUrl":"u","prNumber":3})",
          R"({"type":"cost-state","totalCostUSD":1.5,"totalLinesAdded":3,"totalLinesRemoved":1})",
          R"({"type":"attachment","attachment":{"type":"queued_command","prompt":"q","humanTurn":true}})",
          R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"ok"}]}})"},
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = summarise(home.transcript("/w/app", "case", c.lines, when));
        EXPECT_EQ(entry.title, c.title);
        EXPECT_EQ(entry.preview, c.preview);
        // The project folder is named after the working folder with its slashes turned into
        // dashes: /w/app becomes -w-app.
        EXPECT_EQ(entry.size, static_cast<std::int64_t>(std::filesystem::file_size(home.projects() / "-w-app/case.jsonl")));
        EXPECT_EQ(entry.modified, when);
    }
}

TEST(TranscriptSummary, WorkingFolderIsTheLatestInTheTailWithEscapesDecoded) {
    ClaudeHome home;
    auto file = home.transcript("/w/app", "t",
                                {line::typedPrompt("a", "/old/place"), line::assistant("b", "/w/caf\u00e9 \"q\" x")}, when);
    auto entry = summarise(file);
    EXPECT_EQ(entry.folder, "/w/caf\u00e9 \"q\" x");
    // A folder with a control character in it is no folder the system can be sent to: the one
    // before it stays.
    file = home.transcript("/w/app", "t2", {line::typedPrompt("a", "/old/place"), line::assistant("b", "/w/a\nb")}, when);
    EXPECT_EQ(summarise(file).folder, "/old/place");

    ClaudeHome::write(file, R"({"type":"user","cwd":"/w/caf\u00e9\/x\ud83d\ude00\ud800"})" "\n", when);
    EXPECT_EQ(summarise(file).folder, "/w/caf\u00e9/x\U0001F600\uFFFD");
}

TEST(TranscriptSummary, BigTranscriptsReadTheTailThenTheHead) {
    ClaudeHome home;
    // The working folder and the typed prompt only at the start; a title at the end.
    std::vector<std::string> lines{line::typedPrompt("the start", "/w/first")};
    // Each filler line takes 1,030 bytes with its newline, so 400 of them make 412,000 bytes. That
    // is well over the 262,144-byte tail window and leaves the first record outside it.
    for (int i = 0; i < 400; ++i) lines.push_back(R"({"type":"progress","data":")" + std::string(1000, 'y') + "\"}");
    lines.push_back(line::aiTitle("Big one"));
    auto entry = summarise(home.transcript("/w/app", "big", lines, when));
    EXPECT_EQ(entry.title, "Big one");
    EXPECT_EQ(entry.folder, "/w/first");
    EXPECT_EQ(entry.preview, "the start");

    // One byte past the tail window: the tail's first line is dropped even though it is whole.
    std::string first = line::customTitle("Dropped");
    std::string second = line::aiTitle("Kept");
    std::string padding = R"({"type":"progress","data":")";
    // Solves for the filler that makes the file one byte longer than the window: each title line
    // costs its length plus a newline, and the final 3 are the filler line's closing quote, brace
    // and newline.
    std::size_t rest = 262144 + 1 - first.size() - 1 - second.size() - 1 - padding.size() - 3;
    auto exact = home.transcript("/w/app", "exact", {first, padding + std::string(rest, 'z') + "\"}", second}, when);
    // Stops the test if the sum is off, since the next expectation holds only when the tail starts
    // at byte 1.
    ASSERT_EQ(std::filesystem::file_size(exact), 262145u);
    // The tail starts at byte 1, inside the custom title line, so only the ai title counts.
    EXPECT_EQ(summarise(exact).title, "Kept");

    // At most the window: read whole, first line kept, head never needed.
    auto whole = home.transcript("/w/app", "whole", {first, second}, when);
    // Both titles are read now, so the custom one wins over the later ai title.
    EXPECT_EQ(summarise(whole).title, "Dropped");
}

TEST(TranscriptSummary, MissingFileGivesOnlySizeAndDate) {
    auto entry = TranscriptIndex::read("/nonexistent/x.jsonl", 42, when);
    EXPECT_EQ(entry, (TranscriptIndex::Entry{.size = 42, .modified = when}));
}

TEST(TranscriptSummary, StringValueAfterAKey) {
    struct Case {
        std::string line;
        std::optional<std::string> value;
    };
    // A value ends at its first unescaped quote or, in a cut line, at the end of the text. An
    // empty value counts as none, a lone backslash at the end is kept, and a byte that is not
    // valid UTF-8 becomes U+FFFD.
    const Case cases[] = {
        {R"({"cwd":"/a/b","x":1})", "/a/b"},
        {R"({"cwd":""})", std::nullopt},
        {R"({"other":1})", std::nullopt},
        {R"({"cwd":"a\"b\\c\/d"})", "a\"b\\c/d"},
        {R"({"cwd":"tab\there\nline"})", "tab\there\nline"},
        {R"({"cwd":"cut off)", "cut off"},
        {R"({"cwd":"ends\)", "ends\\"},
        {"{\"cwd\":\"bad \xff byte\"}", "bad \uFFFD byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TranscriptIndex::stringValue(R"("cwd":")", c.line), c.value);
    }
}

TEST(TranscriptSummary, FirstLineAndOneLine) {
    EXPECT_EQ(TranscriptIndex::firstLine("   first line\nsecond"), "first line");
    EXPECT_EQ(TranscriptIndex::firstLine(std::string(100, 'a')), std::string(80, 'a'));
    EXPECT_EQ(TranscriptIndex::firstLine("\u00a0 caf\u00e9\r\nnext"), "caf\u00e9");
    // The limit of 80 counts characters as a reader sees them, not code points: the e with its
    // combining accent is the 80th, so the accent stays and the x goes.
    EXPECT_EQ(TranscriptIndex::firstLine(std::string(79, 'a') + "e\u0301x"), std::string(79, 'a') + "e\u0301");

    // A run of line breaks becomes a single space, and so does the pair \r\n.
    EXPECT_EQ(TranscriptIndex::oneLine("one\n\ntwo\r\nthree"), "one two three");
    // The line separator, the next-line character, the vertical tab and the form feed count as
    // line breaks too.
    EXPECT_EQ(TranscriptIndex::oneLine("a\u2028b\u0085c\vd\fe"), "a b c d e");
    EXPECT_EQ(TranscriptIndex::oneLine(std::string(250, 'b')), std::string(200, 'b'));
    EXPECT_EQ(TranscriptIndex::oneLine("  keeps\tinner  "), "  keeps\tinner  ");
    // Only the first 300 characters are looked at.
    EXPECT_EQ(TranscriptIndex::oneLine(std::string(299, ' ') + "\n" + "tail"), std::string(200, ' '));

    EXPECT_TRUE(TranscriptIndex::isPrompt(" hi "));
    // Leading blanks are skipped before the check for "<", so an indented tag is no prompt either.
    EXPECT_FALSE(TranscriptIndex::isPrompt(" <tag>"));
    EXPECT_FALSE(TranscriptIndex::isPrompt("\n\t"));
}

}  // namespace
}  // namespace vexo::strands
