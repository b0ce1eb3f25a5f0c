// The automations page, headless through the view layer: index or detail by the store's selection,
// a fresh detail for each automation, the form sheet, and dropped documents read from their bytes.

#include "tests/ViewFixture.h"

#include "Page/AutomationsPage.h"

#include "UI/Accessibility.h"
#include "UI/FileDrop.h"

namespace vexo::clockwork::testing {
namespace {

using ui::byLabel;
using ui::byText;

class PageView : public ViewFixture {
protected:
    PageView() {
        start();
        pages->show(std::string(AutomationStore::pageID), std::nullopt);
    }
    ui::Rendered page() { return ui::render(ui::View(AutomationsPage(store))); }

    static ui::PasteboardItem file(std::string name, std::string bytes) {
        ui::PasteboardItem item;
        ui::addDroppedFile(item, {std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        return item;
    }
    std::string document(const std::string& name) {
        Data bytes = AutomationFile::of(automationOf({step(NodeKind::manual)}, now(), name)).data();
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(PageView, RoutesShowTheIndexTheDetailAndTheForm) {
    Automation first = simple("First");
    Automation second = simple("Second");
    auto tree = page();
    EXPECT_TRUE(tree.find(byText("New automation")).exists());
    store->route("automation/" + UUID::random().toString());
    EXPECT_TRUE(tree.find(byText("New automation")).exists());
    EXPECT_EQ(pages->title(std::string(AutomationStore::pageID)), std::nullopt);
    store->route("automation/not-a-uuid");
    EXPECT_TRUE(tree.find(byText("New automation")).exists());

    store->route("automation/" + first.id.toString());
    EXPECT_TRUE(tree.find(byText("Automations")).exists());
    EXPECT_EQ(tree.find(byLabel("Name")).fieldText(), "First");
    // A run picked in one detail is not picked in the next.
    tree.find(byText("Runs")).tap();
    store->select(second.id);
    EXPECT_EQ(tree.find(byLabel("Name")).fieldText(), "Second");
    store->remove(second.id);
    EXPECT_TRUE(tree.find(byText("New automation")).exists());

    store->route("new");
    EXPECT_TRUE(tree.find(byText("New automation")).exists());
    auto sheet = tree.find(ui::byRole(ui::Role::sheet));
    ASSERT_TRUE(sheet.exists());
    sheet.find(byText("Cancel")).tap();
    EXPECT_EQ(store->editing().peek(), std::nullopt);
    EXPECT_FALSE(tree.find(ui::byRole(ui::Role::sheet)).exists());
    store->setEditing(AutomationStore::Editing::fresh());
    tree.find(ui::byRole(ui::Role::sheet)).dismiss();
    EXPECT_EQ(store->editing().peek(), std::nullopt);
}

TEST_F(PageView, DroppedDocumentsAreImportedFromTheirBytes) {
    auto tree = page();
    auto root = tree.find(byText("New automation"));
    // Only the document, paused, and its detail opens; the text file says nothing.
    EXPECT_TRUE(root.drop({file("notes.txt", "hello"), file("Deploy.vexoautomation", document("Deploy"))}));
    ASSERT_EQ(store->list().peek().size(), 1u);
    EXPECT_FALSE(store->list().peek()[0].enabled);
    EXPECT_EQ(store->selected().peek(), store->list().peek()[0].id);
    EXPECT_FALSE(ui::Dialogs::shared().front());
    EXPECT_EQ(logged("import").size(), 1u);

    // Other extensions, capitals included, are declined.
    store->select(std::nullopt);
    auto index = page();
    EXPECT_FALSE(index.find(byText("New automation")).drop({file("a.txt", "x"), file("b.VEXOAUTOMATION", document("B"))}));
    EXPECT_EQ(store->list().peek().size(), 1u);

    // The good one is imported and opened, the bad one reported by its name.
    EXPECT_TRUE(index.find(byText("New automation")).drop({file("Good.vexoautomation", document("Good")),
                                                           file("../../Bad.vexoautomation", "{}")}));
    EXPECT_EQ(store->list().peek().size(), 2u);
    EXPECT_EQ(store->automation(*store->selected().peek())->name, "Good");
    std::optional<ui::Dialogs::Pending> alert = ui::Dialogs::shared().front();
    ASSERT_TRUE(alert);
    EXPECT_EQ(std::get<ui::Alert>(alert->request).message, "Couldn't import that automation");
    EXPECT_TRUE(std::get<ui::Alert>(alert->request).informative.starts_with("../../Bad.vexoautomation: "));
    EXPECT_EQ(logged("import.failed").size(), 1u);
}

}  // namespace
}  // namespace vexo::clockwork::testing
