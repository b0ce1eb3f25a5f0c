// How asks are presented, and where proofs can be tried.

#include "Presentation.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace vexo::critique {
namespace {

// Feeds labels, cards, addresses and evidence to the functions that decide how an ask is shown and
// where a proof can be tried, and compares what comes back. An option's label is first cleaned of
// its "recommended" mark; askPresentation() then settles which option is recommended, whether a
// preview is shared, and which layout fits. Where a proof can be tried depends on files too, so
// the last test points the data folder at a scratch folder and installs an instance there step by
// step.
TEST(Presentation, CleansRecommendedMarks) {
    struct Case {
        std::string label, cleaned;
        bool found;
    };
    // A mark counts when brackets, a dash, a comma or a colon set it off, in any letter case, so
    // "Use the recommended settings" is left as it is. A label that is nothing but the mark keeps
    // its text, yet "(Recommended)" still reports one found. Trimming alone, as for the last
    // "Merge", reports none.
    for (const Case& c : {Case{"Merge (recommended)", "Merge", true}, Case{"Merge [Recommended]", "Merge", true},
                          Case{"Merge \u2014 recommended", "Merge", true}, Case{"Merge, recommended", "Merge", true},
                          Case{"Recommended: Merge", "Merge", true}, Case{"Recommended", "Recommended", false},
                          Case{"Use the recommended settings", "Use the recommended settings", false},
                          Case{"(Recommended)", "(Recommended)", true},
                          Case{"Keep (recommended) both (Recommended)", "Keep both", true},
                          Case{"Merge (RECOMMENDED)", "Merge", true}, Case{" \u00A0Merge\t", "Merge", false},
                          Case{"Merge (recommend)", "Merge (recommend)", false}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cleanLabel(c.label), std::make_pair(c.cleaned, c.found));
    }
}

// Everything but the number and the label starts empty or false, so a test sets just the field it
// is about.
Option option(std::int64_t number, std::string label) { return {number, std::move(label), {}, {}, {}, false, false}; }

TEST(Presentation, OneRecommendedOneSharedPreviewAndTheLayout) {
    Card card;
    card.body.options = {option(1, "Go"), option(2, "Wait (recommended)"), option(3, "Hold")};
    // Option 1 is recommended by its flag and option 2 by its words. The flag wins and one
    // recommendation remains, but the words are still cut from the second label.
    card.body.options[0].recommended = true;
    card.body.options[2].preview = "diff";
    AskPresentation shown = askPresentation(card);
    EXPECT_TRUE(shown.options[0].recommended);
    EXPECT_FALSE(shown.options[1].recommended);
    EXPECT_EQ(shown.options[1].label, "Wait");
    // The only preview among the options moves up to be shared by the whole ask, titled with its
    // option's number and label, and its option no longer carries it. That leaves nothing for
    // cards to show, hence the list.
    EXPECT_EQ(shown.preview, "diff");
    EXPECT_EQ(shown.previewTitle, "3 \u00B7 Hold");
    EXPECT_EQ(shown.options[2].preview, std::nullopt);
    EXPECT_EQ(shown.layout, AskLayout::list);

    struct Case {
        const char* name;
        std::vector<Option> options;
        std::optional<AskLayout> stated;
        AskLayout layout;
    };
    Option withImage = option(1, "A"), withPreview = option(2, "B"), other = option(3, "C"), free = option(4, "Type");
    withImage.image = "/a.png";
    withPreview.preview = "x";
    free.freeText = true;
    Option previewA = option(1, "A"), previewB = option(2, "B");
    previewA.preview = "a";
    previewB.preview = "b";
    // Stated images without any image fall back to cards, as both options have previews of their
    // own. The free-text option is not counted when the layout is chosen: next to it, one option
    // with an image gives images, and one with a preview gives a list, because that preview is
    // shared. One image among two choosable options is not enough for images.
    for (const Case& c : {Case{"images falls back to cards", {previewA, previewB}, AskLayout::images, AskLayout::cards},
                          Case{"single choosable with a preview", {withPreview, free}, std::nullopt, AskLayout::list},
                          Case{"single choosable with an image", {withImage, free}, std::nullopt, AskLayout::images},
                          Case{"stated list stays", {withImage}, AskLayout::list, AskLayout::list},
                          Case{"mixed", {withImage, other}, std::nullopt, AskLayout::list}}) {
        SCOPED_TRACE(c.name);
        Card asked;
        asked.body.options = c.options;
        asked.body.layout = c.stated;
        EXPECT_EQ(askPresentation(asked).layout, c.layout);
    }
    // A preview of nothing but white space counts as none, so the third option's preview is shared
    // as before.
    card.body.preview = " \n ";
    EXPECT_EQ(askPresentation(card).previewTitle, "3 \u00B7 Hold");
}

TEST(Presentation, WebAddressesAndInstanceNames) {
    struct Case {
        std::string text;
        std::optional<std::string> url;
    };
    for (const Case& c : {Case{"  https://example.com/a \n", "https://example.com/a"},
                          Case{"HTTP://localhost:5173/", "HTTP://localhost:5173/"}, Case{"https://a b/", std::nullopt},
                          Case{"ftp://example.com/", std::nullopt}, Case{"localhost:5173", std::nullopt},
                          Case{"http:///path", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        std::optional<URL> url = TryTarget::webURL(c.text);
        EXPECT_EQ(url ? std::optional<std::string>(url->string()) : std::nullopt, c.url);
    }
    // The names are compared with case: "Plugins" is refused while "plugins" is accepted.
    for (const char* bad : {"Plugins", "Forks", ".hidden", "a/b", ""}) EXPECT_FALSE(TryTarget::validInstanceName(bad)) << bad;
    EXPECT_TRUE(TryTarget::validInstanceName("plugins"));
    EXPECT_EQ(Card::lines(""), 1u);
    EXPECT_EQ(Card::lines("a\nb"), 2u);
    EXPECT_EQ(Card::lines("a\n"), 2u);
    // A line feed right after a carriage return adds no line to the count, unlike a line feed
    // alone, which adds one even at the end of the text.
    EXPECT_EQ(Card::lines("a\r\nb"), 1u);
    Evidence changes;
    // An empty text that has been set differs from none at all: evidence with it does not count as
    // empty.
    changes.changes = "";
    EXPECT_FALSE(changes.isEmpty());
}

TEST(Presentation, AnInstanceIsInstalledWhenItsProgramIsExecutable) {
    vexo::testing::ScratchFolder scratch;
    // Instance paths are built from this variable, so it has to be set before the first path is
    // asked for.
    vexo::testing::ScopedEnvironment data{"XDG_DATA_HOME", scratch.path().string()};
    EXPECT_EQ(TryTarget::instanceApp("try"), scratch.path() / "VEXO/dev/try/VEXO Dev.app");
    Evidence evidence;
    evidence.tryInstance = "try";
    evidence.tryURL = "http://localhost:5173/";
    // Only the address is offered so far; the instance is named but not installed, and is left out
    // rather than refused.
    EXPECT_EQ(tryTargets(evidence).size(), 1u);
    std::filesystem::create_directories(TryTarget::instanceProgram("try").parent_path());
    // The file exists now but has no execute permission, which is not enough to count as
    // installed. After the chmod the instance is offered, and it comes before the address.
    std::ofstream(TryTarget::instanceProgram("try")) << "#!/bin/sh\n";
    EXPECT_FALSE(TryTarget::instanceInstalled("try"));
    ::chmod(TryTarget::instanceProgram("try").c_str(), 0755);
    std::vector<TryTarget> targets = tryTargets(evidence);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], (TryTarget{TryTarget::Instance{"try"}}));
}

}  // namespace
}  // namespace vexo::critique
