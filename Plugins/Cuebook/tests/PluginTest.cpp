// The plug-in on the fake host: what it registers and in which order, the window that "show", the
// route and "new" open, the settings panes, and the store let go with the scope.

#include "CuebookFixture.h"

#include "Cuebook.h"
#include "Settings/LibrariesPane.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Contributions.h"

#include "UI/Driver.h"
#include "UI/Services/Dialogs.h"
#include "UI/WindowList.h"

#include <gmock/gmock.h>

namespace cuebook::testing {
namespace {

using ::testing::ElementsAre;
using vexo::Contribution;
using vexo::ui::byLabel;
using vexo::ui::byRole;
using vexo::ui::byText;
using vexo::ui::Role;

// Activates the plug-in on a fake host and uses what it registered the way the host would: running
// commands, opening the route, and rendering the settings panes. activate() comes first in every
// test, since the helpers look registrations up by id and the tests read the store taken from the
// plug-in. That store is shared with the plug-in, so the fixture's pointer is one of its owners;
// this matters when a test checks that disposing the scope lets it go. The window is looked up in
// the list shared by the whole process.
class PluginTest : public CuebookFixture {
protected:
    // The dialogs are shared by the whole process. A panel left open by a test that stopped early
    // would otherwise be at the front for the next one.
    ~PluginTest() override { vexo::ui::Dialogs::shared().withdrawAllForTesting(); }

    void activate() {
        scope = host->makeScope("prompts");
        plugin = std::make_shared<Cuebook>();
        plugin->activate(scope);
        // Read after activation, and the same object the plug-in uses, so what a test does here
        // shows in the panes and the window.
        store = plugin->store();
    }
    // The id is given without the plug-in's prefix, so show finds prompts.show. A registration of
    // another kind makes std::get throw.
    const Contribution::Command& command(const std::string& id) {
        return std::get<Contribution::Command>(host->registration("prompts." + id)->contribution.payload);
    }
    // Builds the pane's view from its registration and renders it alone, outside any window.
    vexo::ui::Rendered pane(const std::string& id) {
        const auto& found = std::get<Contribution::SettingsPane>(host->registration("prompts." + id)->contribution.payload);
        vexo::ui::EnvironmentValues values;
        values.set(vexo::vexoAppearance, vexo::Appearance::system());
        return vexo::ui::render(found.view(), std::move(values));
    }
    bool windowOpen() const {
        auto window = vexo::ui::WindowList::shared().find("prompts.library");
        return window && window->isVisible();
    }

    std::shared_ptr<Cuebook> plugin;
};

TEST_F(PluginTest, ItRegistersTheWindowsCommandsRouteAndPanesInOrder) {
    activate();
    std::vector<std::string> ids;
    // Gathers the ids in the host's order, so the check covers the order of registration and also
    // fails on an extra entry.
    for (const auto* registration : host->active()) ids.push_back(registration->contribution.id());
    EXPECT_THAT(ids, ElementsAre("prompts.show", "prompts.library", "prompts.libraries", "prompts.clone", "prompts.new"));
    EXPECT_EQ(command("show").title, "Prompt Library");
    EXPECT_EQ(command("new").title, "New Prompt");
    // The command comes without a default shortcut.
    EXPECT_FALSE(command("show").key);
    const auto& libraries = std::get<Contribution::SettingsPane>(host->registration("prompts.libraries")->contribution.payload);
    const auto& clone = std::get<Contribution::SettingsPane>(host->registration("prompts.clone")->contribution.payload);
    EXPECT_EQ(libraries.title, "Libraries");
    EXPECT_EQ(libraries.order, 0);
    EXPECT_EQ(clone.title, "Clone a Repo");
    EXPECT_EQ(clone.order, 1);
}

TEST_F(PluginTest, EveryWayInReloadsOpensTheWindowAndLogsShow) {
    activate();
    EXPECT_FALSE(windowOpen());
    command("show").run();
    EXPECT_TRUE(windowOpen());
    // The expected count rises by one with each way in, from 1 to 3, which shows that every one of
    // them reloads.
    settled(1);
    EXPECT_THAT(logged("show"), ElementsAre(""));

    // The path after library and the query make no difference: the route opens the same window.
    std::get<Contribution::URLRoute>(host->registration("prompts.library")->contribution.payload)
        .open(vexo::URL("vexo://prompts/library/anything?x=1"));
    settled(2);
    EXPECT_EQ(logged("show").size(), 2U);

    command("new").run();  // the default library: a new prompt at its top level
    EXPECT_EQ(logged("show").size(), 3U);
    settled(3);
    EXPECT_EQ(store->prompts.peek().size(), 1U);
    EXPECT_EQ(store->prompts.peek()[0].relative, "untitled.md");
}

TEST_F(PluginTest, TheLibrariesPaneRenamesRemovesAndOpensTheWindow) {
    fs::create_directories(scratch / "one");
    activate();
    store->add((scratch / "one").string());
    auto shown = pane("libraries");
    ASSERT_TRUE(shown.find(byText("one")).exists());
    EXPECT_TRUE(shown.find(byText((scratch / "one").string())).exists());

    ASSERT_TRUE(shown.find(byLabel("Rename")).tap());
    shown.find(byLabel("Name")).setText(" \t ");
    shown.find(byLabel("Name")).submit();  // nothing but spaces: the old name stays
    // The library just added is the last in the list, so back() reads it wherever else the list
    // starts.
    EXPECT_EQ(store->libraries.peek().back().name, "one");
    ASSERT_TRUE(shown.find(byLabel("Rename")).tap());
    // Blanks decide only whether a name is accepted; an accepted name is stored as typed, with its
    // blanks.
    shown.find(byLabel("Name")).setText(" Mine ");
    shown.find(byLabel("Name")).submit();
    EXPECT_EQ(store->libraries.peek().back().name, " Mine ");
    // The field is gone after submitting, so the row is out of its editing state.
    EXPECT_FALSE(shown.find(byLabel("Name")).exists());

    store->error.set("Couldn't add the folder");
    EXPECT_TRUE(shown.find(byText("Couldn't do that")).exists());
    ASSERT_TRUE(shown.find(byLabel("OK")).tap());
    EXPECT_FALSE(store->error.peek());

    ASSERT_TRUE(shown.find(byLabel("Remove")).tap());
    // Removing takes the library off the list and leaves its folder on the disk.
    EXPECT_FALSE(shown.find(byText(" Mine ")).exists());
    EXPECT_TRUE(fs::exists(scratch / "one"));

    ASSERT_TRUE(shown.find(byLabel("Open Prompt Library")).tap());
    EXPECT_TRUE(windowOpen());
    EXPECT_EQ(logged("show").size(), 1U);
}

TEST_F(PluginTest, AddFolderAddsTheChosenFolderOnceAndACancelledPanelAddsNothing) {
    fs::create_directories(scratch / "home" / "Prompts" / "Work");
    fs::create_directories(scratch / "home" / "Notes");
    activate();
    // Added with a tilde on purpose, so that choosing the same folder by its full path below tests
    // the comparison.
    store->add("~/Prompts/Work");
    auto shown = pane("libraries");
    vexo::ui::Dialogs& dialogs = vexo::ui::Dialogs::shared();
    // Opens the panel; the folders it asks for, to be answered through `answer`.
    auto ask = [&](const std::function<void(std::uint64_t)>& answer) {
        ASSERT_TRUE(shown.find(byLabel("Add Folder\u2026")).tap());
        std::optional<vexo::ui::Dialogs::Pending> panel = dialogs.front();
        ASSERT_TRUE(panel);
        // Points into the panel held just above, so that copy has to outlive the checks.
        const auto* open = std::get_if<vexo::ui::OpenPanel>(&panel->request);
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->canChooseDirectories);
        EXPECT_FALSE(open->canChooseFiles);
        EXPECT_EQ(open->prompt, "Add Library");
        answer(panel->id);
        // The answer must take the panel off the queue, or the next call would find the old one at
        // the front.
        EXPECT_FALSE(dialogs.front());
    };
    auto paths = [&] {
        std::vector<std::string> all;
        for (const PromptLibrary& library : store->libraries.peek()) all.push_back(library.path);
        return all;
    };

    // The panel hands over full paths: the folder added with a tilde is there already.
    ask([&](std::uint64_t id) { EXPECT_TRUE(dialogs.choose(id, {scratch / "home" / "Prompts" / "Work"})); });
    EXPECT_THAT(paths(), ElementsAre("~/Prompts/Work"));
    // A folder inside the home is stored in its short form, so the full path of Notes becomes
    // ~/Notes. Choosing it a second time adds nothing.
    ask([&](std::uint64_t id) { EXPECT_TRUE(dialogs.choose(id, {scratch / "home" / "Notes"})); });
    ask([&](std::uint64_t id) { EXPECT_TRUE(dialogs.choose(id, {scratch / "home" / "Notes"})); });
    EXPECT_THAT(paths(), ElementsAre("~/Prompts/Work", "~/Notes"));
    EXPECT_TRUE(shown.find(byText("Notes")).exists());

    ask([&](std::uint64_t id) { EXPECT_TRUE(dialogs.cancel(id)); });
    EXPECT_THAT(paths(), ElementsAre("~/Prompts/Work", "~/Notes"));
    // Of the four panels one led to an added library, so the log holds that entry and the one from
    // the direct add.
    EXPECT_THAT(logged("library.add"), ElementsAre("~/Prompts/Work", "~/Notes"));
}

TEST_F(PluginTest, ManagingShowsTheLibrariesInTheWindowAndDisposingLetsTheStoreGo) {
    activate();
    command("show").run();
    auto window = vexo::ui::WindowList::shared().find("prompts.library");
    ASSERT_TRUE(window);
    auto content = std::dynamic_pointer_cast<vexo::ui::HostingView>(window->contentView());
    ASSERT_TRUE(content);
    // Wraps the content of the open window itself and not a separate rendering, so the taps act on
    // the view the plug-in made.
    vexo::ui::Rendered shown(content);
    ASSERT_TRUE(shown.find(byLabel("Libraries\u2026")).tap());  // the empty state's button
    EXPECT_TRUE(host->settingsShown.empty()) << "the settings are another window's";
    EXPECT_TRUE(shown.find(byText("Clone a Repo")).exists());
    EXPECT_TRUE(shown.find(byLabel("Add Folder\u2026")).exists());
    ASSERT_TRUE(shown.find(byLabel("Done")).tap());
    EXPECT_FALSE(shown.find(byText("Clone a Repo")).exists());

    // The test's own hold on the view, its content and the window goes first; any of them could
    // keep the store alive and spoil the check below.
    shown = vexo::ui::Rendered(nullptr);
    content.reset();
    window.reset();
    // Watches the store without owning it. It has to be taken before the fixture's pointer is
    // reset, so that disposing the scope is what must release the last owner.
    std::weak_ptr<PromptStore> weak = store;
    store.reset();
    scope->dispose();
    // The plug-in object is still alive here, so an empty pointer shows that it gave up the store
    // itself.
    EXPECT_FALSE(plugin->store());
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(windowOpen());
}

}  // namespace
}  // namespace cuebook::testing
