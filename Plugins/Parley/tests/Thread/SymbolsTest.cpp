// Every symbol the thread views draw has an icon in the view layer's table, so none shows the
// placeholder of an unknown name.

#include "Activity/ToolRow.h"
#include "Store/ChatSettings.h"
#include "Waiting/WaitingCard.h"
#include "tests/ChatViewHost.h"

#include "UI/Driver.h"
#include "UI/Symbols.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::ScreenPrompt;

// Gathers symbol names from the tool rows, the chat settings modes and the waiting cards, and
// looks each one up with hasSymbol. The first two sources are asked directly, while the cards are
// rendered and searched for symbol nodes. A failed lookup prints the tool, mode or symbol, so the
// loops can run on and report every gap at once.
TEST_F(ChatViewHost, EverySymbolOfTheThreadViewsIsInTheTable) {
    for (const char* tool : {"Bash", "Read", "Write", "Edit", "MultiEdit", "NotebookEdit", "Grep", "Glob", "ToolSearch",
                             "WebFetch", "WebSearch", "Agent", "Task", "TodoWrite", "TaskCreate", "TaskUpdate", "mcp__a__b", "Other"})
        EXPECT_TRUE(hasSymbol(ToolRow::symbol(tool))) << tool;
    for (const ChatSettings::Choice& mode : ChatSettings::modes) EXPECT_TRUE(hasSymbol(mode.symbol)) << mode.id;

    // One unknown screen and one prompt for each of the four kinds listed, so five cards are
    // rendered.
    std::vector<Waiting> waits{Waiting::unknown("screen")};
    for (ScreenPrompt::Kind kind : {ScreenPrompt::Kind::permission, ScreenPrompt::Kind::question, ScreenPrompt::Kind::startup,
                                    ScreenPrompt::Kind::other})
        waits.push_back(Waiting::prompt(ScreenPrompt{.kind = kind, .title = "T"}));
    for (const Waiting& waiting : waits) {
        auto card = render(View(WaitingCard{store, chat, waiting}), lookOf(Appearance::system()));
        auto symbols = card.findAll(byKind(NodeKind::symbol));
        // Without this a card that drew no symbol would pass, as the loop below would have nothing
        // to check.
        ASSERT_FALSE(symbols.empty());
        for (const Node& symbol : symbols) EXPECT_TRUE(hasSymbol(symbol.symbol())) << symbol.symbol();
    }
}

}  // namespace
}  // namespace vexo::parley
