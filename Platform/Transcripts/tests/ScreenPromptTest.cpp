// Tests of reading prompts off terminal screens: options and their details, headers with code,
// kinds, the bypass warning, the trust question's keys and the screen's tail.

#include "Transcripts/ScreenPrompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::transcripts {
namespace {

using Option = ScreenPrompt::Option;
using Keys = std::vector<std::string>;

// Builds terminal screens as text and checks what ScreenPrompt reads from them. Most tests pass
// lines through screenOf to parse and compare the title, code, options and kind; others call the
// line helpers, the bypass and trust readers, or tail directly. The keys expected for a choice
// depend on which row the screen shows as highlighted. Several tests sit right at a limit, so one
// line more or less turns a prompt into none.
const std::string rule(40, '-');  // a dashed rule
// Each character takes three bytes, so the result is 120 bytes long; cutting it by bytes needs a
// multiple of three to keep characters whole.
std::string boxRule() {
    std::string line;
    for (int i = 0; i < 40; ++i) line += "\xE2\x94\x80";  // ─
    return line;
}

// Every line gets a line feed, the last one too, so a screen built here ends with an empty piece.
std::string screenOf(const std::vector<std::string>& lines) {
    std::string screen;
    for (const std::string& line : lines) screen += line + "\n";
    return screen;
}

TEST(ScreenPrompt, OptionLines) {
    using Drawn = ScreenPrompt::DrawnOption;
    struct Case {
        std::string line;
        std::optional<Drawn> option;
    };
    // An option is one or two digits, a dot, a space and a label that is not blank, after optional
    // leading spaces and a ❯ or > marker. The marker sets the last field, selected, and spaces
    // after the label are trimmed.
    const Case cases[] = {
        {"  1. Yes", Drawn{1, "Yes", false}},
        {"\xE2\x9D\xAF 2. No, and tell Claude  ", Drawn{2, "No, and tell Claude", true}},
        {"> 12. Twelve", Drawn{12, "Twelve", true}},
        {"123. Too long", std::nullopt},
        {"1 Yes", std::nullopt},
        {"1.Yes", std::nullopt},
        {"\xE2\x9D\xAF Yes", std::nullopt},
        {"1.   ", std::nullopt},
        {"\xD9\xA3. Arabic three", std::nullopt},  // numeric, but not a decimal integer
        {"\t1. a tab is no leading space", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ScreenPrompt::option(c.line), c.option);
    }
    EXPECT_TRUE(ScreenPrompt::isRule("  " + boxRule() + " "));
    EXPECT_FALSE(ScreenPrompt::isRule(boxRule().substr(0, 27)));  // nine characters
    EXPECT_TRUE(ScreenPrompt::isDashedRule(rule));
    // Two dashed box characters and eight hyphens: the kinds may be mixed within one rule.
    EXPECT_TRUE(ScreenPrompt::isDashedRule("\xE2\x95\x8C\xE2\x94\x84--------"));
    EXPECT_FALSE(ScreenPrompt::isDashedRule("-------- x"));
}

TEST(ScreenPrompt, PermissionWithCodeDetailsAndAmendment) {
    // From the top: output that is not part of the prompt, a box rule, the title, code between two
    // dashed rules, the description, the question, the options and a footer.
    std::string screen = screenOf({
        "earlier output",
        boxRule(),
        " Bash command",
        rule,
        "   rm -rf build",
        "",
        "   echo done",
        rule,
        " Remove the build folder",
        " Tip: you can press Esc",
        " Do you want to proceed?",
        "\xE2\x9D\xAF 1. Yes",
        "     runs the command",
        "     runs the command",
        "  2. Yes, and don't ask again \xC2\xB7 for rm",
        "  3. No",
        "",
        " Esc to cancel \xC2\xB7 Tab to amend",
        "",
    });
    std::optional<ScreenPrompt> prompt = ScreenPrompt::parse(screen);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->kind, ScreenPrompt::Kind::permission);
    EXPECT_EQ(prompt->title, "Bash command");
    // The common indent is taken off, while the blank line between the commands stays.
    EXPECT_EQ(prompt->code, "rm -rf build\n\necho done");
    // The description is kept, but the tip line after it is not.
    EXPECT_EQ(prompt->detail, std::vector<std::string>{"Remove the build folder"});
    EXPECT_EQ(prompt->question, "Do you want to proceed?");
    // Lines under an option join with a space into its detail, even when they repeat. A middle dot
    // in the label splits it: "for rm" becomes the detail. The highlighted row is the selected
    // one.
    EXPECT_EQ(prompt->options, (std::vector<Option>{
                                   {1, "Yes", "runs the command runs the command", true, std::nullopt},
                                   {2, "Yes, and don't ask again", "for rm", false, std::nullopt},
                                   {3, "No", std::nullopt, false, std::nullopt},
                               }));
    EXPECT_TRUE(prompt->amendable);

    // The same screen cut off before its footer: without "Tab to amend" the prompt still parses
    // but is not amendable.
    std::string noTab = screen.substr(0, screen.find(" Esc to cancel"));
    EXPECT_FALSE(ScreenPrompt::parse(noTab)->amendable);
}

TEST(ScreenPrompt, KindsFromLabelsTitleAndQuestion) {
    struct Case {
        std::vector<std::string> lines;
        ScreenPrompt::Kind kind;
    };
    // The second and third cases differ by one space in the title, and that alone moves the kind
    // from question to permission, although both ask "Do you want".
    const Case cases[] = {
        {{"\xE2\x98\x90 Pick one", "Which color?", "1. Red", "2. Type something."}, ScreenPrompt::Kind::question},
        // "☐ " is taken off the title; a checkbox without its space stays and makes a question.
        {{"\xE2\x98\x90Pick one", "Do you want red?", "1. Red", "2. Blue"}, ScreenPrompt::Kind::question},
        {{"\xE2\x98\x90 Pick one", "Do you want red?", "1. Red", "2. Blue"}, ScreenPrompt::Kind::permission},
        {{"Edit file", "Do you want to make this edit?", "1. Sure", "2. Nope"}, ScreenPrompt::Kind::permission},
        {{"Plan ready", "1. Yes", "2. Keep planning"}, ScreenPrompt::Kind::permission},
        {{"Choose", "1. A", "2. B"}, ScreenPrompt::Kind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        std::optional<ScreenPrompt> prompt = ScreenPrompt::parse(screenOf(c.lines));
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->kind, c.kind);
    }
    std::optional<ScreenPrompt> question = ScreenPrompt::parse(screenOf(cases[0].lines));
    EXPECT_EQ(question->title, "Pick one");
    // Free text is recognised by the label: "Type something." and "Tell Claude what to change"
    // count, a plain "Yes" does not.
    EXPECT_TRUE(question->options[1].isFreeText());
    EXPECT_TRUE((Option{1, "Tell Claude what to change", {}, false, {}}).isFreeText());
    EXPECT_FALSE((Option{1, "Yes", {}, false, {}}).isFreeText());
}

TEST(ScreenPrompt, NoPromptForASingleOptionOrOptionsFarAbove) {
    EXPECT_FALSE(ScreenPrompt::parse(screenOf({"Title", "1. Only one", "> "})));
    std::vector<std::string> far{"Title", "1. A", "2. B"};
    // Seven lines of text below the options mean the prompt has been left behind; taking one off
    // leaves six, which is still near enough.
    for (int i = 0; i < 7; ++i) far.push_back("later line " + std::to_string(i));
    EXPECT_FALSE(ScreenPrompt::parse(screenOf(far)));
    far.pop_back();
    EXPECT_TRUE(ScreenPrompt::parse(screenOf(far)));
    EXPECT_FALSE(ScreenPrompt::parse(""));
}

TEST(ScreenPrompt, OnlyTheLast160LinesAreSearched) {
    std::vector<std::string> lines{"Title", "1. A", "2. B"};
    for (int i = 0; i < 200; ++i) lines.push_back("");
    EXPECT_TRUE(ScreenPrompt::parse(screenOf(lines)));  // trailing blank lines go first
    // With 158 blank lines between, the first option lies outside the last 160 lines.
    auto spaced = [](int blanks) {
        std::vector<std::string> lines{"1. A", "2. B"};
        lines.insert(lines.end(), blanks, "");
        lines.push_back("x");
        return screenOf(lines);
    };
    EXPECT_TRUE(ScreenPrompt::parse(spaced(157)));
    EXPECT_FALSE(ScreenPrompt::parse(spaced(158)));
}

TEST(ScreenPrompt, BypassWarningKeys) {
    // These options have no numbers, so the marker alone tells which row is highlighted. onNo puts
    // it on the first or second row, and after is added below the footer.
    auto warning = [](bool onNo, std::string after) {
        return screenOf({
                   "WARNING: Claude Code running in Bypass Permissions mode",
                   "",
                   "In Bypass Permissions mode, Claude Code will not ask for your approval.",
                   std::string(onNo ? "\xE2\x9D\xAF " : "  ") + "No, exit",
                   std::string(onNo ? "  " : "\xE2\x9D\xAF ") + "Yes, I accept",
                   "",
                   "Enter to confirm \xC2\xB7 Esc to exit",
               }) +
               after;
    };
    std::optional<ScreenPrompt> onNo = ScreenPrompt::parse(warning(true, "\n  \n"));
    ASSERT_TRUE(onNo);
    EXPECT_EQ(onNo->kind, ScreenPrompt::Kind::startup);
    // A title of the parser's own, not a line from the screen.
    EXPECT_EQ(onNo->title, "Enable Full access?");
    EXPECT_EQ(onNo->detail, std::vector<std::string>{"In Bypass Permissions mode, Claude Code will not ask for your approval."});
    EXPECT_EQ(onNo->options[0].keys, (Keys{"enter"}));
    // Keys start from the highlighted row: with the marker on "No, exit", accepting takes one step
    // down and then enter. With the marker on the other row, refusing takes one step up.
    EXPECT_EQ(onNo->options[1].keys, (Keys{"down", "enter"}));
    EXPECT_TRUE(onNo->options[0].selected);

    std::optional<ScreenPrompt> onYes = ScreenPrompt::bypass(warning(false, ""));
    ASSERT_TRUE(onYes);
    EXPECT_EQ(onYes->options[0].keys, (Keys{"up", "enter"}));
    EXPECT_EQ(onYes->options[1].keys, (Keys{"enter"}));

    // Blank lines after the footer were accepted above, but text there means the warning is no
    // longer the current screen.
    EXPECT_FALSE(ScreenPrompt::bypass(warning(true, "something below\n")));
}

TEST(ScreenPrompt, TrustKeysFollowTheHighlight) {
    std::string question = std::string(ScreenPrompt::trustQuestion) + "?";
    EXPECT_EQ(ScreenPrompt::trustKeys(screenOf({question, "\xE2\x9D\xAF 1. Yes, I trust this folder", "  2. No, exit"})),
              (Keys{"enter"}));
    // The marker is on the first row and the trust answer on the third, hence two steps down
    // before enter.
    EXPECT_EQ(ScreenPrompt::trustKeys(screenOf({question, "\xE2\x9D\xAF 1. Other", "  2. More", "  3. Yes, I trust this folder"})),
              (Keys{"down", "down", "enter"}));
    // With no marker shown, the answer in the first row needs just enter.
    EXPECT_EQ(ScreenPrompt::trustKeys(screenOf({question, "1. Yes, I trust this folder"})), (Keys{"enter"}));
    // Both parts are needed: the answer without the question gives no keys, and neither does the
    // question without its answer.
    EXPECT_EQ(ScreenPrompt::trustKeys(screenOf({"\xE2\x9D\xAF 1. Yes, I trust this folder"})), std::nullopt);
    EXPECT_EQ(ScreenPrompt::trustKeys(question), std::nullopt);
}

TEST(ScreenPrompt, TailKeepsTheLastMeaningfulLines) {
    // Blank lines and rules are dropped and trailing spaces and tabs trimmed, so five lines become
    // two.
    EXPECT_EQ(ScreenPrompt::tail(screenOf({"a  ", "", boxRule(), "b\t", "   "})), "a\nb");
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i) many.push_back("line " + std::to_string(i));
    std::string tail = ScreenPrompt::tail(screenOf(many));
    // The default keeps 14 lines: of 0 to 19, those from 6 on.
    EXPECT_EQ(tail.substr(0, tail.find('\n')), "line 6");
    EXPECT_EQ(ScreenPrompt::tail(screenOf(many), 2), "line 18\nline 19");
}

}  // namespace
}  // namespace vexo::transcripts
