// Tests of the two section bodies drawn headless: the details panel's header, tasks, links and
// tools, and the changes section's summary and file rows.

#include "ChangesSection.h"
#include "DetailsPanel.h"
#include "SessionChip.h"
#include "ModelFixture.h"

#include "Kit/AppearanceCenter.h"

#include "Base/DateText.h"
#include "Base/UserFolders.h"
#include "UI/Driver.h"
#include "UI/Layout.h"
#include "UI/RenderedTree.h"
#include "UI/Services/Pasteboard.h"
#include "UI/SubtreeLooks.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexo::dossier {
namespace {

using namespace ui;
using testing::ModelFixture;

// Draws the details panel and the changes section without a window and looks up texts, symbols and
// help in the rendered tree. The data comes from a fake reader: focusing a tab or reloading the
// model makes a request, and the test answers the newest one with a snapshot it built. A test
// therefore has to answer before it renders again, or the views still show the earlier state. Git
// status is requested and answered apart from the snapshot.
struct ViewsFixture : ModelFixture {
    void show(DetailsModel::Snapshot snapshot, std::string state = R"({"thread":"t1","folder":"/p"})") {
        model->focus(tab(DetailsModel::sessionType, state, "Fix the login"));
        answer(reader->reads.size() - 1, std::move(snapshot));
    }
    Rendered panel() { return render(withVEXOAppearance(View(DetailsPanel{model}))); }
    Rendered changes() { return render(withVEXOAppearance(View(ChangesSection{model}))); }
};

TEST_F(ViewsFixture, PanelHeaderShowsTheThreadAndOnlyTheRowsItKnows) {
    EXPECT_TRUE(panel().findAll(byKind(NodeKind::text)).empty()) << "no thread shown";
    // An empty snapshot has neither a transcript nor a live session. The title then comes from the
    // tab and the folder \"/p\" from the tab's state, and a missing session reads as not running.
    show({});
    Rendered bare = panel();
    EXPECT_TRUE(bare.find(byText("Fix the login")).isTextSelectable()) << "the title can be copied";
    EXPECT_TRUE(bare.find(byText("/p")).exists());
    EXPECT_TRUE(bare.find(byText("Not running")).exists());
    EXPECT_FALSE(bare.find(byText("Branch")).exists());
    EXPECT_FALSE(bare.find(byText("TASKS")).exists());
    EXPECT_TRUE(bare.find(byText("Move to Project\u2026")).exists()) << "also before the transcript is read";

    DetailsModel::Snapshot snapshot;
    snapshot.detail = Transcript{};
    snapshot.detail->branch = "HEAD";
    snapshot.detail->model = "claude-x";
    // The transcript's folder is the home folder, which the panel shortens to \"~\".
    snapshot.detail->cwd = base::homeFolder().string();
    snapshot.live = Live{7, Live::Activity::waiting, std::nullopt};
    // The thread stays focused, so a reload is needed to make a new request that can take the
    // changed snapshot.
    model->reload();
    answer(reader->reads.size() - 1, snapshot);
    Rendered known = panel();
    EXPECT_FALSE(known.find(byText("Branch")).exists()) << "a detached checkout reading HEAD";
    // A row's value can be copied, its label not.
    EXPECT_TRUE(known.find(byText("claude-x")).isTextSelectable());
    EXPECT_FALSE(known.find(byText("Model")).isTextSelectable());
    EXPECT_TRUE(known.find(byText("Waiting for you")).exists());
    EXPECT_TRUE(known.find(byText("~")).exists());
    // The help text belongs to the row, two levels above the text node.
    EXPECT_EQ(known.find(byText("~")).parent().parent().help(), "Reveal in File Manager");
    // The values line up in a column after the labels, whatever each label's length.
    const Element& rows = *known.find(byText("Model")).element().parent();
    EXPECT_EQ(originIn(known.find(byText("Model")).element(), rows).x, 0);
    EXPECT_EQ(originIn(known.find(byText("claude-x")).element(), rows).x,
              originIn(known.find(byText("Waiting for you")).element(), rows).x);
    // The value column has to start beyond the width of the \"Status\" label, or that label would
    // run into its value.
    EXPECT_GT(originIn(known.find(byText("claude-x")).element(), rows).x, known.find(byText("Status")).idealSize().width);
}

TEST_F(ViewsFixture, TasksLinksAndToolsAsTheTranscriptHoldsThem) {
    DetailsModel::Snapshot snapshot;
    snapshot.detail = Transcript{};
    // One task for each of the three states, since each state has its own symbol and only the
    // completed one is struck through.
    snapshot.detail->tasks = {{"1", "Write the parser", "completed"}, {"2", "Test it", "in_progress"},
                              {"3", "Ship it", "pending"}};
    // Twenty links exceed the fourteen the open section lists, so the heading's count and the rows
    // must differ: the heading says 20 while the rows end at number 13.
    for (int i = 0; i < 20; ++i)
        snapshot.detail->links.push_back(
            {"https://example.dev/" + std::to_string(i), "https://example.dev/" + std::to_string(i), {}});
    snapshot.detail->tools = {{"Read", 42}, {"Bash", 17}, {"Edit", 9}, {"mcp__vexo__show", 3}};
    show(snapshot);

    Rendered shown = panel();
    EXPECT_TRUE(shown.find(byText("TASKS")).exists());
    EXPECT_TRUE(shown.find(bySymbol("checkmark.circle.fill")).exists());
    EXPECT_TRUE(shown.find(bySymbol("circle.lefthalf.filled")).exists());
    EXPECT_TRUE(shown.find(bySymbol("circle")).exists());
    // The strikethrough is read from the text's environment, as it does not change the text
    // itself.
    EXPECT_TRUE(shown.find(byText("Write the parser")).element().environment()[strikethroughKey]) << "completed";
    EXPECT_FALSE(shown.find(byText("Test it")).element().environment()[strikethroughKey]);
    EXPECT_FALSE(shown.find(byText("Ship it")).element().environment()[strikethroughKey]);
    EXPECT_TRUE(shown.find(byText("LINKS (20)")).exists());
    EXPECT_FALSE(shown.find(byText("example.dev/0")).exists()) << "closed at first";

    ASSERT_TRUE(shown.find(byText("LINKS (20)")).tap());
    // The panel is rendered anew before the second tap, and both sections must end up open:
    // opening Tools does not close Links.
    ASSERT_TRUE(panel().find(byText("TOOLS")).tap());
    // The model remembers open sections by these keys, not by the capital headings shown, and the
    // link count is not part of the key.
    EXPECT_EQ(model->expanded().get(), (std::set<std::string>{"Links", "Tools"}));
    Rendered open = panel();
    EXPECT_TRUE(open.find(byText("example.dev/13")).exists());
    EXPECT_FALSE(open.find(byText("example.dev/14")).exists()) << "fourteen links at most";
    EXPECT_EQ(open.find(byText("example.dev/0")).parent().parent().help(),
              "https://example.dev/0\nClick to open in a tab; Alt-click to open in the browser");
    // Tools keep the order of the transcript, and \"mcp__vexo__show\" loses its leading \"mcp__\".
    EXPECT_TRUE(open.find(byText("Read 42 \u00b7 Bash 17 \u00b7 Edit 9 \u00b7 vexo__show 3")).exists());

    open.find(byText("example.dev/3")).tap();
    // A plain tap opens exactly one address, through the workspace and with the scheme that the
    // row's text leaves out.
    EXPECT_EQ(workspace().openedURLs, std::vector<URL>{URL("https://example.dev/3")});
}

TEST_F(ViewsFixture, UsageRowsAsTheTotalsAreKnown) {
    // Fixes the number and currency format, so that \"12K\" and \"$1.23\" do not depend on the
    // machine's settings.
    base::LocaleForTesting locale("en_US");
    DetailsModel::Snapshot snapshot;
    snapshot.detail = Transcript{};
    // Prompts and input tokens get the same number on purpose: the first must appear as 12345, the
    // second shortened to 12K.
    snapshot.detail->prompts = 12345;
    snapshot.detail->inputTokens = 12345;
    show(snapshot);
    Rendered fresh = panel();
    EXPECT_TRUE(fresh.find(byText("USAGE")).exists());
    EXPECT_TRUE(fresh.find(byText("12345")).exists()) << "prompts in plain digits";
    EXPECT_TRUE(fresh.find(byText("12K")).exists());
    // Cost, changed lines and the last turn are not set yet, and an unknown total leaves out its
    // whole row instead of showing a zero.
    EXPECT_FALSE(fresh.find(byText("Cost")).exists());
    EXPECT_FALSE(fresh.find(byText("Lines")).exists());
    EXPECT_FALSE(fresh.find(byText("Last turn")).exists());

    snapshot.detail->costUSD = 1.234;
    snapshot.detail->linesAdded = 5;
    // Zero removed lines still appear beside the five added, with a true minus sign (U+2212) and
    // not a hyphen.
    snapshot.detail->linesRemoved = 0;
    // Taken from the test loop's clock, so the age is exactly five minutes however long the test
    // runs.
    snapshot.detail->updated = loop.clock->wallNow() - std::chrono::minutes(5);
    model->reload();
    answer(reader->reads.size() - 1, snapshot);
    Rendered known = panel();
    EXPECT_TRUE(known.find(byText("$1.23")).exists());
    EXPECT_TRUE(known.find(byText("+5 \u22120")).exists());
    EXPECT_TRUE(known.find(byText("5 minutes ago")).exists());

    // A cost of zero hides the row just as an unset cost does.
    snapshot.detail->costUSD = 0;
    // Added plus removed is one more than a signed 64-bit integer can hold, so a plain sum could
    // not be used to decide whether the row appears.
    snapshot.detail->linesAdded = std::numeric_limits<std::int64_t>::max();
    snapshot.detail->linesRemoved = 1;
    model->reload();
    answer(reader->reads.size() - 1, snapshot);
    Rendered large = panel();
    EXPECT_FALSE(large.find(byText("Cost")).exists());
    EXPECT_TRUE(large.find(byText("Lines")).exists()) << "a sum past the 64-bit limit still counts as lines";
}

TEST_F(ViewsFixture, TheSessionChipCopiesTheNameElseTheIdAndSaysSoForAMoment) {
    // Without a live name the chip shows the first eight characters of the id, while a tap copies
    // all sixteen.
    show({}, R"({"thread":"0123456789abcdef"})");
    Rendered bare = render([&] { return withVEXOAppearance(View(DetailsPanel{model})); });
    ASSERT_TRUE(bare.find(byText("01234567")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "0123456789abcdef");
    EXPECT_TRUE(bare.find(byText("Copied")).exists());
    // Moves the test loop's time on by the chip's own constant, after which the label returns
    // without a real wait.
    loop.loop.advance(SessionChip::copiedFor);
    EXPECT_TRUE(bare.find(byText("01234567")).exists());
    std::vector<Node> menus = bare.find(byText("01234567")).parent().contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<std::string> items;
    for (const Node& text : menus[0].findAll(byKind(NodeKind::text))) items.push_back(text.text());
    // The comparison covers the order of the menu items as well as their wording.
    EXPECT_EQ(items, (std::vector<std::string>{"Copy Session ID", "Copy Reference", "Copy Resume Command"}));
    ASSERT_TRUE(menus[0].find(byText("Copy Resume Command")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "claude --resume 0123456789abcdef");

    DetailsModel::Snapshot named;
    // A live session's name takes the id's place both on the chip and in what a tap copies.
    named.live = Live{9, Live::Activity::working, "fixer"};
    model->reload();
    answer(reader->reads.size() - 1, named);
    Rendered chip = panel();
    ASSERT_TRUE(chip.find(byText("fixer")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "fixer");
    // The label still reads \"Copied\" here, so the chip is found by that text. Its menu works
    // during that moment too, and gives the full id although the session has a name.
    ASSERT_TRUE(chip.find(byText("Copied")).parent().contextMenus()[0].find(byText("Copy Session ID")).tap());
    EXPECT_EQ(Pasteboard::general().string(), "0123456789abcdef");
}

TEST_F(ViewsFixture, ChangesListTheFirst30FilesBelowTheFolderAndTheGitSummary) {
    show({});
    EXPECT_TRUE(changes().findAll(byKind(NodeKind::text)).empty()) << "no files and no git status";

    DetailsModel::Snapshot snapshot;
    // Paths below this folder are shown relative to it, so \"/p/src/app.c\" becomes \"src/app.c\".
    // The notes file lies outside it and is shortened from the home folder instead.
    snapshot.filesFolder = "/p";
    snapshot.files.push_back({"/p/src/app.c", 3, true});
    snapshot.files.push_back({base::homeFolder().string() + "/notes.md", 1, false});
    // Makes 31 files in all. The first 30 are app.c, notes.md and f0 to f27, which leaves f28 as
    // the \"1 more\".
    for (int i = 0; i < 29; ++i) snapshot.files.push_back({"/p/f" + std::to_string(i), 1, false});
    model->reload();
    answer(reader->reads.size() - 1, snapshot);
    GitStatus git;
    git.modified = 3;
    // The git answer is a request of its own, so the summary line can arrive apart from the file
    // list.
    answerGit(reader->gitRuns.size() - 1, git);

    Rendered shown = changes();
    EXPECT_TRUE(shown.find(byText("3 modified")).exists());
    EXPECT_TRUE(shown.find(byText("src/app.c")).exists());
    EXPECT_TRUE(shown.find(byText("~/notes.md")).exists());
    EXPECT_TRUE(shown.find(byText("f27")).exists());
    EXPECT_FALSE(shown.find(byText("f28")).exists());
    EXPECT_TRUE(shown.find(byText("and 1 more")).exists());
    EXPECT_TRUE(shown.find(byText("3")).exists()) << "three edits";
    // Only app.c is marked true in its last field, so the plus badge can come from no other row.
    EXPECT_TRUE(shown.find(bySymbol("doc.badge.plus")).exists());
    EXPECT_EQ(shown.find(byID("/p/src/app.c")).help(), "/p/src/app.c\n3 changes; click to open in a tab, Alt-click in its app");
    // A single edit reads \"1 change\", against \"3 changes\" for the row above.
    EXPECT_EQ(shown.find(byID("/p/f0")).help(), "/p/f0\n1 change; click to open in a tab, Alt-click in its app");
}

}  // namespace
}  // namespace vexo::dossier
