// The "Clone a Repo" pane, headless: the button follows the field, a clone empties the field at
// once, and the spinner follows the store's git work.

#include "CuebookFixture.h"

#include "Settings/ClonePane.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"

#include <gmock/gmock.h>

namespace cuebook::testing {
namespace {

using vexo::ui::byLabel;
using vexo::ui::byRole;
using vexo::ui::byText;
using vexo::ui::Role;

class ClonePaneTest : public CuebookFixture {
protected:
    vexo::ui::Rendered show() {
        vexo::ui::EnvironmentValues values;
        values.set(vexo::vexoAppearance, vexo::Appearance::system());
        return vexo::ui::render(vexo::ui::View(ClonePane(store)), std::move(values));
    }
};

TEST_F(ClonePaneTest, CloneIsEnabledOnlyForAnAddressAndEmptiesTheFieldAtOnce) {
    make();
    auto pane = show();
    EXPECT_FALSE(pane.find(byLabel("Clone")).isEnabled());
    pane.find(byLabel("Repo")).type(" \t ");
    EXPECT_FALSE(pane.find(byLabel("Clone")).isEnabled());
    EXPECT_TRUE(pane.find(byLabel("Repo")).submit());  // the store ignores a blank address
    EXPECT_TRUE(store->busy.peek().empty());
    EXPECT_FALSE(pane.find(byRole(Role::progressIndicator)).exists());

    pane.find(byLabel("Repo")).type((scratch / "missing").string());
    ASSERT_TRUE(pane.find(byLabel("Clone")).isEnabled());
    EXPECT_TRUE(pane.find(byLabel("Clone")).tap());
    EXPECT_EQ(pane.find(byLabel("Repo")).fieldText(), "");
    EXPECT_FALSE(store->busy.peek().empty());
    EXPECT_TRUE(pane.find(byRole(Role::progressIndicator)).exists());

    waitFor([&] { return store->busy.peek().empty(); });
    EXPECT_FALSE(pane.find(byRole(Role::progressIndicator)).exists());
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), ::testing::StartsWith("Couldn't clone "));
    EXPECT_TRUE(pane.find(byText("Cloned into the prompt library's own folder. Use a folder you already have checked "
                                 "out with Add Folder\u2026 instead."))
                    .exists());
}

}  // namespace
}  // namespace cuebook::testing
