// The libvterm screen and the key names: text, cursor, title, replies and key encodings.

#include "Server/KeyNames.h"
#include "Server/Screen.h"

#include <gtest/gtest.h>

namespace vexo::core {
namespace {

std::string pressed(Screen& screen, std::string_view name) {
    std::optional<Key> key = parseKeyName(name);
    EXPECT_TRUE(key) << name;
    if (!key) return {};
    screen.pressKey(*key);
    return screen.takeReplies();
}

TEST(CoreScreen, KeepsTextCursorAndTitle) {
    Screen screen(5, 20);
    screen.feed("\x1b]0;My Title\x07hello   \r\nw\xc3\xb6rld \xe4\xb8\xad" "x");
    std::vector<std::string> lines = screen.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "hello");
    EXPECT_EQ(lines[1], "w\xc3\xb6rld \xe4\xb8\xad" "x");  // the wide character's right half is skipped
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(screen.cursor().row, 1);
    EXPECT_EQ(screen.cursor().col, 9);
    EXPECT_EQ(screen.takeTitle(), "My Title");
    EXPECT_EQ(screen.takeTitle(), std::nullopt);
    screen.feed("\x1b]2;Other\x1b\\");
    EXPECT_EQ(screen.takeTitle(), "Other");
}

TEST(CoreScreen, KeepsColoursAndAttributesAsRuns) {
    Screen screen(3, 20);
    screen.feed("ab\x1b[1;31mred\x1b[0m \x1b[48;2;1;2;3mz\x1b[0m   ");
    std::vector<std::vector<CellRun>> rows = screen.styledRows();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][0].text, "ab");
    EXPECT_FALSE(rows[0][0].foreground);
    EXPECT_EQ(rows[0][1].text, "red");
    EXPECT_TRUE(rows[0][1].bold);
    ASSERT_TRUE(rows[0][1].foreground);
    EXPECT_EQ(*rows[0][1].foreground >> 16, 0xE0u);  // libvterm's red, whatever its exact shade
    EXPECT_EQ(rows[0][2].text, " ");
    EXPECT_EQ(rows[0][3].text, "z");
    EXPECT_EQ(rows[0][3].background, 0x010203u);
    EXPECT_TRUE(rows[1].empty());
}

TEST(CoreScreen, CountsBellsAndTakesTheReportedFolders) {
    Screen screen(3, 20);
    screen.feed("\x07x\x07\x1b]7;file://box/tmp/a%20b\x07\x1b]7;file://box/tmp/c\x1b\\");
    EXPECT_EQ(screen.takeBells(), 2);
    EXPECT_EQ(screen.takeBells(), 0);
    EXPECT_EQ(screen.takeDirectories(), (std::vector<std::string>{"/tmp/a b", "/tmp/c"}));
    EXPECT_TRUE(screen.takeDirectories().empty());
    // The bell that ends an OSC is no bell; a folder that is no file URL is ignored.
    screen.feed("\x1b]7;http://box/x\x07");
    EXPECT_TRUE(screen.takeDirectories().empty());
    EXPECT_EQ(screen.takeBells(), 0);
}

// Output is read in pieces of any size: wherever a read ends, each title, folder and bell counts once.
TEST(CoreScreen, CommandsCutBetweenTwoReadsCountOnce) {
    const std::string output = "a\x07\x1b]2;first\x07" "b\x1b]7;file://h/one\x1b\\\x1b\x1b]7;file://h/two\x07\x07"
                               "\x1b[1mc\x1b]2;last\x1b\\";
    for (std::size_t cut = 0; cut <= output.size(); ++cut) {
        SCOPED_TRACE(cut);
        Screen screen(3, 20);
        screen.feed(std::string_view(output).substr(0, cut));
        screen.feed(std::string_view(output).substr(cut));
        EXPECT_EQ(screen.takeBells(), 2);
        EXPECT_EQ(screen.takeDirectories(), (std::vector<std::string>{"/one", "/two"}));
        EXPECT_EQ(screen.takeTitle(), "last");
        EXPECT_EQ(screen.lines()[0], "abc");
    }
    // A command that never ends is not held back without bound.
    Screen screen(3, 20);
    screen.feed("\x1b]2;" + std::string(1 << 17, 'x'));
    screen.feed("\x07\x07");
    EXPECT_EQ(screen.takeBells(), 1);
}

TEST(CoreScreen, AnswersQueriesAndResizes) {
    Screen screen(4, 10);
    screen.feed("ab\x1b[6n");
    EXPECT_EQ(screen.takeReplies(), "\x1b[1;3R");
    EXPECT_EQ(screen.takeReplies(), "");
    screen.resize(2, 30);
    EXPECT_EQ(screen.rows(), 2);
    EXPECT_EQ(screen.cols(), 30);
    EXPECT_EQ(screen.lines().size(), 2u);
    screen.feed("0123456789012345678901234");
    EXPECT_EQ(screen.lines()[0], "ab0123456789012345678901234");
}

TEST(CoreKeyNames, EncodeForTheProgram) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
    };
    Screen screen(4, 10);
    for (const Case& c : {Case{"Enter", "\r"}, Case{"enter", "\r"}, Case{"C-c", "\x03"}, Case{"Tab", "\t"},
                          Case{"S-Tab", "\x1b[Z"}, Case{"Escape", "\x1b"}, Case{"Backspace", "\x7f"},
                          Case{"Up", "\x1b[A"}, Case{"M-x", "\x1bx"}, Case{"Space", " "}, Case{"y", "y"},
                          Case{"\xc3\xa9", "\xc3\xa9"}, Case{"F1", "\x1bOP"}, Case{"-", "-"}, Case{"M--", "\x1b-"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pressed(screen, c.name), c.bytes);
    }
    // A program that switches the cursor keys to application mode gets their other encoding.
    screen.feed("\x1b[?1h");
    EXPECT_EQ(pressed(screen, "Up"), "\x1bOA");
}

TEST(CoreKeyNames, RefusesWhatIsNoKey) {
    for (std::string_view name : {"", "Foo", "C-", "F13", "F0", "\x01", "ab", "X-c", "\xc3"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parseKeyName(name));
    }
}

}  // namespace
}  // namespace vexo::core
