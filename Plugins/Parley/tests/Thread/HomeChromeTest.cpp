// The page chrome's rename and delete dialogs driven by the store's fields, and the new-thread
// page's heading, read off rendered trees against a real store on the fake host.

#include "Home/HomeChrome.h"
#include "Home/NewChatView.h"
#include "tests/ChatViewHost.h"

#include "UI/Driver.h"
#include "UI/RenderedTree.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;

// Drives the rename and delete dialogs by writing a thread item into the store's renaming or
// deleting field, then reads the result from the rendered tree and the store. An empty field means
// a closed dialog, so each test checks both the field and the tree. The fixture starts with two
// threads that have no title, t1 and t2, so a title found later must have come through the chrome.
// A tree stays live after rendering, which lets one tree follow several field changes. The last
// test uses no dialog and renders the new-thread page directly from a folder and the store's
// projects.
struct ChromeHost : ChatViewHost {
    ChromeHost() {
        store->ensureMeta("t1", "/work/app", std::nullopt);
        store->ensureMeta("t2", "/work/app", std::nullopt);
    }
    Rendered chrome() {
        return render(View(HomeChrome{.store = store, .content = [] { return Text("Thread page"); }}), lookOf(Appearance::system()));
    }
    std::optional<std::string> titleOf(const std::string& id) const { return store->meta.peek().at(id).title; }
    static ChatItem item(std::string id, std::string title) { return ChatItem{.id = std::move(id), .title = std::move(title)}; }
};

TEST_F(ChromeHost, RenameOpensFilledAndFocusedAndReturnRenames) {
    auto tree = chrome();
    // With both fields still empty, the chrome draws its content and no dialog.
    EXPECT_TRUE(tree.find(byText("Thread page")).exists());
    EXPECT_FALSE(tree.find(byText("Rename Thread")).exists());

    store->renaming.set(item("t1", "Fix the build"));
    auto field = tree.find(byKind(NodeKind::textField));
    ASSERT_TRUE(field.exists());
    EXPECT_EQ(field.fieldText(), "Fix the build");
    EXPECT_TRUE(field.isFocused());

    // The padding checks the trimming: "  Ship it \n" must be stored as "Ship it".
    ASSERT_TRUE(tree.host().setText(field.identity(), "  Ship it \n"));
    EXPECT_TRUE(tree.key({KeyEquivalent::returnKey(), EventModifiers::none}));
    EXPECT_EQ(titleOf("t1"), "Ship it");
    EXPECT_FALSE(store->renaming.peek());
    EXPECT_FALSE(tree.find(byText("Rename Thread")).exists());
}

TEST_F(ChromeHost, EveryWayOutOfRenameClosesWithoutRenaming) {
    auto tree = chrome();
    struct Exit {
        const char* name;
        std::function<void(Rendered&)> leave;
    };
    // All exits run on one tree, so each pass also shows that the dialog can open again after the
    // exit before it.
    for (const Exit& exit : std::vector<Exit>{
             {"Escape", [](Rendered& t) { t.key({KeyEquivalent::escape(), EventModifiers::none}); }},
             {"Cancel", [](Rendered& t) { t.find(byText("Cancel")).tap(); }},
             {"backdrop", [](Rendered& t) {
                  // The backdrop: the one shape that takes clicks, the full-size dimmed rectangle.
                  const Query backdrop{[](const Element& e) { return e.kind() == NodeKind::shape && !e.modifiersOf<mod::Tap>().empty(); },
                                       "the backdrop"};
                  // A failed assertion here leaves the lambda alone; the checks after the call to
                  // leave still run and report whether the dialog closed.
                  ASSERT_TRUE(t.find(backdrop).tap());
              }},
         }) {
        SCOPED_TRACE(exit.name);
        store->renaming.set(item("t1", "Old"));
        ASSERT_TRUE(tree.find(byText("Rename Thread")).exists());
        // The draft differs from the item's title, so an exit that wrongly saved either "New" or
        // "Old" would leave a title on t1.
        tree.find(byKind(NodeKind::textField)).type("New");
        exit.leave(tree);
        EXPECT_FALSE(store->renaming.peek());
        // The item's "Old" was never written to the thread's meta, so the untouched title is still
        // nullopt.
        EXPECT_FALSE(titleOf("t1"));
    }
}

TEST_F(ChromeHost, ABlankTitleClosesWithoutRenamingAndAChangedThreadKeepsTheText) {
    auto tree = chrome();
    store->renaming.set(item("t1", "First"));
    // Three spaces trim to nothing, and an empty name counts as no rename: the dialog closes and
    // the title stays nullopt instead of becoming an empty string.
    ASSERT_TRUE(tree.host().setText(tree.find(byKind(NodeKind::textField)).identity(), "   "));
    ASSERT_TRUE(tree.find(byText("Rename")).tap());
    EXPECT_FALSE(store->renaming.peek());
    EXPECT_FALSE(tree.find(byText("Rename Thread")).exists());
    EXPECT_FALSE(titleOf("t1"));

    // The field is filled once, when shown; Rename then names the thread the store holds now.
    store->renaming.set(item("t1", "First"));
    ASSERT_EQ(tree.find(byKind(NodeKind::textField)).fieldText(), "First");
    // The item is swapped without emptying the field first, so the dialog stays open and keeps the
    // text it was filled with.
    store->renaming.set(item("t2", "Second"));
    EXPECT_EQ(tree.find(byKind(NodeKind::textField)).fieldText(), "First");
    ASSERT_TRUE(tree.find(byKind(NodeKind::textField)).submit());
    // The text comes from the field and the id from the store: "First" lands on t2, although it
    // was filled in for t1.
    EXPECT_EQ(titleOf("t2"), "First");
    EXPECT_FALSE(titleOf("t1"));
}

TEST_F(ChromeHost, DeleteAsksFirstAndCancellingKeepsTheThread) {
    auto tree = chrome();
    // Setting the field only asks; the thread is removed from the meta when Delete is tapped.
    store->deleting.set(item("t2", "Old work"));
    auto dialog = tree.find(byRole(Role::sheet));
    ASSERT_TRUE(dialog.exists());
    EXPECT_TRUE(dialog.find(byText("Delete this thread?")).exists());
    EXPECT_TRUE(dialog.find(byText("Its session ends and its transcript moves to the Trash.")).exists());

    ASSERT_TRUE(tree.find(byText("Cancel")).tap());
    EXPECT_FALSE(store->deleting.peek());
    // Cancelling empties the field but leaves the meta entry, so the same thread can be asked
    // about again below.
    EXPECT_TRUE(store->meta.peek().contains("t2"));

    store->deleting.set(item("t2", "Old work"));
    ASSERT_TRUE(tree.find(byText("Delete")).tap());
    EXPECT_FALSE(store->deleting.peek());
    EXPECT_FALSE(store->meta.peek().contains("t2"));
    // The other thread must survive, which shows that the removal goes by the item's id.
    EXPECT_TRUE(store->meta.peek().contains("t1"));
}

TEST_F(ChromeHost, BothDialogsShowTogetherOnEveryPageWithTheChrome) {
    // Both trees are rendered before the fields are set, so this covers live trees updating from
    // one shared store, with both dialogs open at once.
    auto first = chrome();
    auto second = chrome();
    store->renaming.set(item("t1", "One"));
    store->deleting.set(item("t2", "Two"));
    for (Rendered* tree : {&first, &second}) {
        EXPECT_TRUE(tree->find(byText("Rename Thread")).exists());
        EXPECT_TRUE(tree->find(byText("Delete this thread?")).exists());
    }
}

TEST_F(ChromeHost, NewThreadHeadingNamesTheProjectOrTheFolder) {
    // The projects are nested on purpose. "/work/app/src" lies in both and must take the deeper
    // one, "app"; "/work/docs" lies in "/work" alone and gives "work"; "/tmp/scratch/notes" lies
    // in neither and falls back to its own last part, "notes".
    store->projects.set({Project{.path = "/work"}, Project{.path = "/work/app"}});
    struct HeadingCase {
        std::optional<std::string> folder;
        std::string heading;
    };
    for (const HeadingCase& c : std::vector<HeadingCase>{
             {std::nullopt, "What should we build?"},
             {"/work/app/src", "What should we build in app?"},
             {"/work/docs", "What should we build in work?"},
             {"/tmp/scratch/notes", "What should we build in notes?"},
         }) {
        auto tree = render(View(NewChatView(store, c.folder)), lookOf(Appearance::system()));
        EXPECT_TRUE(tree.find(byText(c.heading)).exists()) << c.heading;
        EXPECT_TRUE(tree.find(bySymbol("sparkle")).exists());
    }
}

}  // namespace
}  // namespace vexo::parley
