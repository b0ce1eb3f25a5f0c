// The window's text rules: section names, the sidebar's section order and the token estimate.

#include "Views/PromptActions.h"
#include "Views/SectionNames.h"

#include "Base/DateText.h"

#include <gtest/gtest.h>

namespace cuebook {
namespace {

TEST(SectionNames, FoldersReadAsCapitalisedWords) {
    const struct {
        std::vector<std::string> section;
        std::string name;
    } cases[] = {
        {{}, "Prompts"},
        {{"code-review"}, "Code Review"},
        {{"api-docs", "how-to"}, "Api Docs \u203A How To"},
        {{"API-docs"}, "Api Docs"},
        {{"notes"}, "Notes"},
        {{"two words"}, "Two Words"},
    };
    for (const auto& c : cases) EXPECT_EQ(sectionName(c.section), c.name);
}

TEST(SectionGroups, TopLevelFirstThenCodePointsOfComposedNames) {
    auto prompt = [](std::vector<std::string> section, std::string title) {
        return Prompt::make({}, title + ".md", title, "", std::move(section), Prompt::Kind::prompt);
    };
    const std::vector<Prompt> prompts{prompt({"alpha"}, "a1"),        prompt({"Zeta"}, "z1"),
                                      prompt({}, "top"),              prompt({"alpha", "inner"}, "ai"),
                                      prompt({"alpha"}, "a2"),        prompt({"caf\u00E9"}, "c1"),
                                      prompt({"cafe\u0301"}, "c2"),   prompt({"cafz"}, "c3")};
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> order;
    for (const auto& [section, members] : sectionGroups(prompts)) {
        std::vector<std::string> titles;
        for (const Prompt& p : members) titles.push_back(p.title);
        order.push_back({section, titles});
    }
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> expected{
        {{}, {"top"}},
        {{"Zeta"}, {"z1"}},
        {{"alpha"}, {"a1", "a2"}},
        {{"alpha", "inner"}, {"ai"}},
        {{"cafz"}, {"c3"}},
        {{"caf\u00E9"}, {"c1"}},
        {{"cafe\u0301"}, {"c2"}},  // the same name composed; a group of its own, in first-seen order
    };
    EXPECT_EQ(order, expected);
}

TEST(Tokens, AreBytesOverFourRoundedUpWithGroupedDigits) {
    vexo::base::LocaleForTesting locale("en_US");
    EXPECT_EQ(PromptActions::tokens(""), 0);
    EXPECT_EQ(PromptActions::tokens("abcd"), 1);
    EXPECT_EQ(PromptActions::tokens("abcde"), 2);
    EXPECT_EQ(PromptActions::tokens("\u00E9"), 1);
    EXPECT_EQ(PromptActions::tokensText(std::string(4001, 'a')), "\u2248 1,001 tokens");
    EXPECT_EQ(PromptActions::tokensText(""), "\u2248 0 tokens");
}

}  // namespace
}  // namespace cuebook
