// The pure rules: frontmatter, titles, file names, the prompt order, and the repository texts.

#include "Library/PromptRules.h"
#include "Library/PromptSearch.h"
#include "Library/RepoRules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace cuebook {
namespace {

using Pairs = std::map<std::string, std::string>;

TEST(Frontmatter, ReadsPlainKeyValueLines) {
    const struct {
        std::string text;
        Pairs pairs;
    } cases[] = {
        {"---\nname: Review\ndescription:  Checks a diff \t\n---\nname: After\n", {{"name", "Review"}, {"description", "Checks a diff"}}},
        {"---\nname: a\nname: b\n---\n", {{"name", "b"}}},
        {"---\nempty:\nno colon\n::lead: kept\nurl: http://x:1\n---\n", {{"lead", "kept"}, {"url", "http://x:1"}}},
        {"---\nname: \"Quoted\"\n", {{"name", "\"Quoted\""}}},  // never closed: read to the end
        {"--- \nname: x\n---\n", {}},
        {"text\n---\nname: x\n---\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(frontmatter(c.text), c.pairs) << c.text;
}

TEST(Title, TakesNameThenHeadingThenFileName) {
    std::string fortyLines;
    for (int i = 0; i < 40; ++i) fortyLines += "line\n\n";
    const struct {
        std::string text;
        std::string file;
        std::string title;
    } cases[] = {
        {"---\nname: From Name\n---\n# Heading\n", "/l/a.md", "From Name"},
        {"---\nname:\n---\n# Heading\n", "/l/a.md", "Heading"},
        {"---\nname: \n---\n#  Spaced heading \t\n", "/l/a.md", "Spaced heading"},
        {"## Second level\n#NoSpace\n  # Indented\n", "/l/my-first-prompt.md", "My First Prompt"},
        {fortyLines + "# Too late\n", "/l/API-notes.md", "Api Notes"},
        {"", "/l/skills/code-review/SKILL.md", "code-review"},
        {"", "/l/Global/AGENTS.md", "Global"},
        {"", "/l/notes/README.md", "Readme"},
    };
    for (const auto& c : cases) EXPECT_EQ(titleOf(c.text, c.file), c.title) << c.file;
}

TEST(Slug, KeepsLettersMarksAndNumbers) {
    const struct {
        std::string title;
        std::string slug;
    } cases[] = {
        {"Hello, World!", "hello-world"},
        {"Weekly Review", "weekly-review"},
        {"  --Trim me--  ", "trim-me"},
        {"?!.,", ""},
        {"Café au lait", "café-au-lait"},
        {"日本語 2", "日本語-2"},
        {std::string(100, 'a'), std::string(60, 'a')},
        {std::string(59, 'a') + " b", std::string(59, 'a') + "-"},  // the cut may leave a "-"
    };
    for (const auto& c : cases) EXPECT_EQ(slug(c.title), c.slug) << c.title;
}

TEST(PromptOrder, SectionsByCodePointThenTitlesIgnoringCase) {
    auto prompt = [](std::vector<std::string> section, std::string title) {
        return Prompt::make({}, title, title, "", std::move(section), Prompt::Kind::prompt);
    };
    std::vector<Prompt> prompts{prompt({"a", "b"}, "x"), prompt({"a"}, "x"), prompt({"B"}, "x"),
                                prompt({"A"}, "x"),      prompt({}, "Banana"), prompt({}, "apple"),
                                prompt({}, "Apple")};
    sortPrompts(prompts);
    std::vector<std::pair<std::vector<std::string>, std::string>> order;
    for (const Prompt& p : prompts) order.push_back({p.section, p.title});
    const std::vector<std::pair<std::vector<std::string>, std::string>> expected{
        {{}, "apple"}, {{}, "Apple"}, {{}, "Banana"}, {{"A"}, "x"}, {{"B"}, "x"}, {{"a"}, "x"}, {{"a", "b"}, "x"}};
    EXPECT_EQ(order, expected);
}

TEST(Search, MatchesTitlePathOrBodyWithoutCaseOrComposition) {
    const Prompt prompt = Prompt::make({}, "team/Caf\u00E9 Notes.md", "Caf\u00E9 Notes", "Body with \u0130stanbul and ZETA\n",
                                       {"team"}, Prompt::Kind::prompt);
    const struct {
        std::string typed;
        bool matches;
    } cases[] = {
        {"", true},
        {" \t ", true},
        {"  caf\u00E9 ", true},
        {"CAFE\u0301", true},      // decomposed, upper case
        {"team/", true},
        {"zeta", true},
        {"cafe", false},            // no accent folding
        {"notes\n", false},        // line breaks are not trimmed
        {"body  with", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matches(prompt, searchQuery(c.typed)), c.matches) << c.typed;
}

TEST(RepoName, TakesTheLastPieceWithoutGit) {
    const struct {
        std::string address;
        std::string name;
    } cases[] = {
        {"https://example.com/team/prompts-lib.git", "prompts-lib"},
        {"git@example.com:team/notes.git", "notes"},
        {"git@example.com:solo", "solo"},
        {"/srv/repos/lib/", "lib"},
        {"//::/", "prompts"},
        {".git", "prompts"},
        {"-x", "-x"},
    };
    for (const auto& c : cases) EXPECT_EQ(repoName(c.address), c.name) << c.address;
}

TEST(StatusOutput, GivesBranchCountsAndChanges) {
    const struct {
        std::string output;
        RepoStatus status;
    } cases[] = {
        {"## main...origin/main [ahead 2, behind 1]\n M a.md\n?? b.md\n D c.md\n", {3, 2, 1, "main"}},
        {"## main\n", {0, 0, 0, "main"}},
        {"## release-2.0...origin/release-2.0\n", {0, 0, 0, "release-2.0"}},
        {"## HEAD (no branch)\n", {0, 0, 0, "HEAD (no branch)"}},
        {"## main...origin/main [behind 12]\n", {0, 0, 12, "main"}},
        {" M a.md\n\n M b.md\n", {2, 0, 0, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseStatus(c.output), c.status) << c.output;
}

TEST(SuggestedMessage, NamesUpToFourChanges) {
    const struct {
        std::string output;
        std::string message;
    } cases[] = {
        {"", "Update prompts"},
        {" M a.md\n", "Update a"},
        {" M notes/daily.md\n?? .hidden\n", "Update notes/daily, .hidden"},
        {" M a.md\n M b.md\n M c.md\n M d.md\n", "Update a, b, c, d"},
        {" M a.md\n M b.md\n M c.md\n M d.md\n M e.md\n", "Update a, b, c, d, and 1 more"},
        {" M a.md\n M b.md\n M c.md\n M d.md\n M e.md\n M f.md\n", "Update a, b, c, d, and 2 more"},
        {"?? v1.2/notes\n", "Update v1.2/notes"},
    };
    for (const auto& c : cases) EXPECT_EQ(suggestedMessage(c.output), c.message) << c.output;
}

TEST(FailureDetail, PrefersTheLaunchErrorThenErrorThenOutput) {
    EXPECT_EQ(failureDetail({.status = std::nullopt, .launchError = "No such file"}), "No such file");
    EXPECT_EQ(failureDetail({.status = 1, .output = "out", .error = "\n fatal: no \n"}), "fatal: no");
    EXPECT_EQ(failureDetail({.status = 1, .output = "\nnothing to commit\n", .error = " \n"}), "nothing to commit");
}

TEST(Passwords, StayOutOfShownAddressesAndMessages) {
    EXPECT_EQ(withoutPassword("https://ann:s3cret@example.com/x.git"), "https://ann@example.com/x.git");
    EXPECT_EQ(withoutPassword("https://ann@example.com/x.git"), "https://ann@example.com/x.git");
    EXPECT_EQ(withoutPassword("git@example.com:team/x.git"), "git@example.com:team/x.git");
    EXPECT_EQ(withoutPassword("https://example.com/a:b@c"), "https://example.com/a:b@c");
    EXPECT_EQ(hidingPassword("fatal: unable to access 'https://ann:s3cret@example.com/x.git/': refused",
                             "https://ann:s3cret@example.com/x.git"),
              "fatal: unable to access 'https://ann@example.com/x.git/': refused");
}

}  // namespace
}  // namespace cuebook
