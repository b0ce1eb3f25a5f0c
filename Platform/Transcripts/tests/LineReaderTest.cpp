// Tests of reading a transcript's lines in a byte range: which lines a range holds, the first line
// left out, the line under way at its end, and long lines condensed as they stream by.

#include "Transcripts/LineReader.h"

#include "Base/JsonParser.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vexo::transcripts {
namespace {

// Runs LineReader over real files and compares the lines it hands to a callback with expected
// ones. FileLines writes the content to a scratch file, keeps it open, and gathers each callback's
// text, offset and two flags into a ReadLine. The first test walks one small file through many
// byte ranges. The second feeds it lines of megabytes and kilobytes and checks what is left of
// them.
struct ReadLine {
    std::string text;
    std::uint64_t offset;
    bool condensed;
    bool ended;

    // Compares all four fields, so one EXPECT_EQ on a vector checks text, offsets and both flags
    // together.
    friend bool operator==(const ReadLine&, const ReadLine&) = default;
};

class FileLines {
public:
    explicit FileLines(const std::string& content) {
        std::filesystem::path file = folder_.file("t.jsonl", content);
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // The body runs before the members are destroyed, so the descriptor is closed before folder_
    // goes.
    ~FileLines() { ::close(fd_); }

    std::vector<ReadLine> read(const LineReader::Range& range, std::size_t stopAfter = SIZE_MAX) const {
        std::vector<ReadLine> lines;
        // The text is copied into a string of its own, so the result does not depend on how long
        // the reader keeps its buffer. Returning false ends the read: with stopAfter 2, the first
        // line gives 1 < 2 and goes on, the second gives 2 < 2 and stops.
        LineReader::read(fd_, range, [&](const LineReader::Line& line) {
            lines.push_back({std::string(line.text), line.offset, line.condensed, line.ended});
            return lines.size() < stopAfter;
        });
        return lines;
    }

private:
    vexo::testing::ScratchFolder folder_;
    int fd_ = -1;
};

TEST(LineReader, LinesOfARange) {
    // Lines at offsets 0, 7, 13 and 19; an empty piece at 6.
    FileLines file("{\"a\"}\n\n{\"b\"}\n{\"c\"}\n{\"d");
    // The last piece takes bytes 19 to 21, so 22 is the length of the whole content.
    const std::uint64_t size = 22;
    struct Case {
        std::string name;
        LineReader::Range range;
        std::vector<ReadLine> lines;
    };
    // Ranges are half open: to = 10 cuts the line at 7 after its bytes 7, 8 and 9, and to = 13
    // leaves out the line that starts there. The flags in each expected line are condensed, then
    // ended.
    const Case cases[] = {
        {"the whole file; the last line has no line feed",
         {.from = 0, .to = size},
         {{"{\"a\"}", 0, false, true}, {"{\"b\"}", 7, false, true}, {"{\"c\"}", 13, false, true},
          {"{\"d", 19, false, false}}},
        {"the first line left out, even when the range starts on a line",
         {.from = 7, .to = size, .skipFirst = true},
         {{"{\"c\"}", 13, false, true}, {"{\"d", 19, false, false}}},
        {"an empty piece is no line to leave out",
         {.from = 6, .to = size, .skipFirst = true},
         {{"{\"c\"}", 13, false, true}, {"{\"d", 19, false, false}}},
        {"a line under way at the end of the range comes cut",
         {.from = 0, .to = 10},
         {{"{\"a\"}", 0, false, true}, {"{\"b", 7, false, false}}},
        {"or, with reach, whole; nothing that starts later",
         {.from = 0, .to = 10, .reach = 100},
         {{"{\"a\"}", 0, false, true}, {"{\"b\"}", 7, false, true}}},
        {"a line that starts at the end of the range is not read",
         {.from = 0, .to = 13, .reach = 100},
         {{"{\"a\"}", 0, false, true}, {"{\"b\"}", 7, false, true}}},
        {"an empty range", {.from = 9, .to = 9}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file.read(c.range), c.lines);
    }
    // The file holds four lines, so a count of 2 shows that the callback's false was obeyed.
    EXPECT_EQ(file.read({.from = 0, .to = size}, 2).size(), 2u);
}

TEST(LineReader, ALongLineIsCondensedAsItStreamsBy) {
    // The picture comes before the text block, so the reader must get past 3 MiB of data and still
    // keep what follows.
    std::string picture(3 * 1024 * 1024, 'Q');
    std::string prompt = R"({"type":"user","promptSource":"typed","message":{"content":[{"type":"image","source":)"
                         R"({"type":"base64","media_type":"image/png","data":")" +
                         picture + R"("}},{"type":"text","text":"what is wrong here?"}]}})";
    std::string log = R"({"type":"tool","output":")" + std::string(200 * 1024, 'x') + " end\"}";
    std::string small = R"({"type":"assistant"})";
    FileLines file(prompt + "\n" + log + "\n" + small + "\n");

    // The 3 counts the line feeds, one after each line.
    std::vector<ReadLine> lines = file.read({.from = 0, .to = prompt.size() + log.size() + small.size() + 3});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].condensed);
    EXPECT_TRUE(lines[0].ended);
    // Small, yet still valid JSON: the parse below finds the question text whole and the picture's
    // data present as an empty string.
    EXPECT_LT(lines[0].text.size(), 512u);
    base::Json record = base::parseJson(lines[0].text);
    const base::Json& blocks = *record.find("message")->find("content");
    EXPECT_EQ(*(*blocks.asArray())[1].find("text")->asString(), "what is wrong here?");
    EXPECT_EQ(*(*blocks.asArray())[0].find("source")->find("data")->asString(), "");

    EXPECT_TRUE(lines[1].condensed);
    // One past the prompt's length, for its line feed. Offsets count bytes of the file, not of the
    // condensed text.
    EXPECT_EQ(lines[1].offset, prompt.size() + 1);
    std::string output = *base::parseJson(lines[1].text).find("output")->asString();
    // Of the 200 KiB of output the first 32 KiB stay, followed by a line feed and an ellipsis; the
    // closing " end" is gone.
    EXPECT_EQ(output, std::string(32 * 1024, 'x') + "\n\u2026");
    EXPECT_EQ(lines[2], (ReadLine{small, prompt.size() + log.size() + 2, false, true}));

    // The first line of a range left out is skipped without being kept, however long.
    lines = file.read({.from = 1, .to = prompt.size() + log.size() + small.size() + 3, .skipFirst = true});
    ASSERT_EQ(lines.size(), 2u);
    // Starting at byte 1 lands inside the prompt, so its remainder is the piece left out and the
    // log line comes first.
    EXPECT_EQ(lines[0].offset, prompt.size() + 1);
}

}  // namespace
}  // namespace vexo::transcripts
