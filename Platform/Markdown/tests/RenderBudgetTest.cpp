// The render budget: the source cut at the byte limit on a line or character boundary, the time
// on a manual clock, a newer render's stop, and the replies' blocks ending with the note.

#include "Markdown/RenderBudget.h"

#include "Markdown/MarkdownBlock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vexo::markdown {
namespace {

using namespace std::chrono_literals;

TEST(RenderBudgetTest, TheSourceIsCutAfterItsLastWholeLineOrCharacter) {
    struct Case {
        std::string text;
        std::size_t bytes;
        std::string admitted;
        bool cut;
    };
    const Case cases[] = {
        {"one\ntwo\n", 8, "one\ntwo\n", false},
        {"one\ntwo\nthree", 10, "one\ntwo", true},
        {"abcdef", 4, "abcd", true},
        {"a\u00e9\u00e9", 4, "a\u00e9", true},  // "é" is two bytes: the second is not split
    };
    for (const Case& c : cases) {
        RenderBudget budget({.bytes = c.bytes});
        EXPECT_EQ(budget.admitted(c.text), c.admitted) << c.text;
        EXPECT_EQ(budget.cut(), c.cut) << c.text;
    }
}

TEST(RenderBudgetTest, TimeRunsOnTheClockAndAStopEndsItAtOnce) {
    auto clock = std::make_shared<rt::ManualClock>();
    RenderBudget budget({.time = 100ms}, clock);
    clock->advance(99ms);
    EXPECT_FALSE(budget.spent());
    EXPECT_FALSE(budget.cut());
    clock->advance(1ms);
    EXPECT_TRUE(budget.spent());
    EXPECT_TRUE(budget.cut());

    std::stop_source newer;
    RenderBudget stopped({}, clock, newer.get_token());
    EXPECT_FALSE(stopped.spent());
    newer.request_stop();
    EXPECT_TRUE(stopped.spent());
}

TEST(RenderBudgetTest, RepliesPastTheBudgetEndWithTheNote) {
    using Block = MarkdownBlock;
    RenderBudget budget({.bytes = 13});
    EXPECT_EQ(Block::parse("# Title\nbody\nmore\n", budget),
              (std::vector<Block>{Block{Block::Heading{1, "Title"}}, Block{Block::Paragraph{"body"}},
                                  Block{Block::Paragraph{std::string(budgetNote)}}}));

    auto clock = std::make_shared<rt::ManualClock>();
    RenderBudget late({.time = 1ms}, clock);
    clock->advance(1ms);
    EXPECT_EQ(Block::parse("# Title\n", late), (std::vector<Block>{Block{Block::Paragraph{std::string(budgetNote)}}}));
    EXPECT_EQ(Block::parse("# Title\n").size(), 1u) << "a default budget holds an ordinary reply";
}

}  // namespace
}  // namespace vexo::markdown
