// Prompt headings by kind, and option rows read off rendered trees: number column, detail, fill
// and the click.

#include "Waiting/OptionButton.h"

#include "Kit/Appearance.h"
#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;
using transcripts::ScreenPrompt;
using Kind = ScreenPrompt::Kind;

// Checks how a waiting prompt is worded and how its options are drawn. The heading test is a table
// from prompt to expected icon and title, with prompts built by a small helper. The option test
// renders one filled, numbered row and one plain row, and follows the fill from rest to hover.
ScreenPrompt promptOf(Kind kind, std::string title, std::optional<std::string> question) {
    ScreenPrompt prompt;
    prompt.kind = kind;
    prompt.title = std::move(title);
    prompt.question = std::move(question);
    return prompt;
}

TEST(PromptHeading, IconAndTitleByKind) {
    struct HeadingCase {
        ScreenPrompt prompt;
        PromptHeading heading;
    };
    // For a permission, trailing "command" words are dropped, even twice, so "Bash command
    // command" gives "Allow Bash?". A specific question replaces the title, while the general "Do
    // you want to proceed?" does not. A question prompt shows its title or a fixed line, never the
    // question itself; a startup prompt keeps an empty title; any other kind without a title falls
    // back to its question, then to a fixed line.
    for (const HeadingCase& c : std::vector<HeadingCase>{
             {promptOf(Kind::permission, "Bash command", "Do you want to proceed?"), {"hand.raised", "Allow Bash?"}},
             {promptOf(Kind::permission, "Bash command command", std::nullopt), {"hand.raised", "Allow Bash?"}},
             {promptOf(Kind::permission, "", "Do you want to proceed?"), {"hand.raised", "Claude wants to continue"}},
             {promptOf(Kind::permission, "Edit", "Make this edit to a.md?"), {"hand.raised", "Make this edit to a.md?"}},
             {promptOf(Kind::question, "", "Which?"), {"questionmark.bubble", "Claude has a question"}},
             {promptOf(Kind::question, "Pick one", "Which?"), {"questionmark.bubble", "Pick one"}},
             {promptOf(Kind::startup, "", std::nullopt), {"exclamationmark.bubble", ""}},
             {promptOf(Kind::other, "", "Go on?"), {"exclamationmark.bubble", "Go on?"}},
             {promptOf(Kind::other, "", std::nullopt), {"exclamationmark.bubble", "Claude is waiting for you"}},
         }) {
        EXPECT_EQ(PromptHeading::of(c.prompt), c.heading) << c.prompt.title;
    }
}

TEST(OptionButton, NumberColumnDetailFillAndClick) {
    EnvironmentValues values;
    const Appearance a = Appearance::system();
    values.set(vexoAppearance, a);
    int clicks = 0;
    // The detail repeats the label, and a repeated detail is left out: "Yes" must be found once.
    const ScreenPrompt::Option yes{.number = 1, .label = "Yes", .detail = "Yes"};
    // The third value controls the number column. With nullopt the option's own number shows; the
    // empty string used for the second row hides it.
    auto primary = render(View(OptionButton{yes, true, std::nullopt, [&clicks] { ++clicks; }}), values);
    EXPECT_TRUE(primary.find(byText("1")).exists());
    EXPECT_EQ(primary.findAll(byText("Yes")).size(), 1u);
    // At rest the filled row has the control fill at half strength.
    EXPECT_EQ(primary.find(byKind(NodeKind::shape)).color(), a.colors.controlFill.withAlpha(0.5).resolve({}));
    ASSERT_TRUE(primary.find(byLabel("Yes")).tap());
    EXPECT_EQ(clicks, 1);

    const ScreenPrompt::Option later{.number = 2, .label = "Later", .detail = "Ask again tomorrow"};
    auto plain = render(View(OptionButton{later, false, "", [] {}}), values);
    EXPECT_FALSE(plain.find(byText("2")).exists());
    EXPECT_EQ(plain.find(byText("Ask again tomorrow")).lineLimit(), 2u);
    // A plain row has no shape at rest; hovering adds one with the control fill at full strength.
    EXPECT_FALSE(plain.find(byKind(NodeKind::shape)).exists());
    plain.find(byText("Later")).hover();
    EXPECT_EQ(plain.find(byKind(NodeKind::shape)).color(), a.colors.controlFill.resolve({}));
}

}  // namespace
}  // namespace vexo::parley
