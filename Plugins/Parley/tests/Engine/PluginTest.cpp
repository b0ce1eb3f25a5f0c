// The plug-in library as the host loads it: its entry, the commands it registers, the tabs it
// converts and closes at activation, the focused tab followed, and its disposal.

#include "Chat/Chat.h"
#include "Lead/LeadStore.h"
#include "Plugin/Activation.h"
#include "Store/ChatStore.h"

#include "Kit/PluginScope.h"
#include "Kit/ProjectSections.h"
#include "Kit/VEXOPlugin.h"

#include "TestSupport/BuildFolders.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace vexo::parley {
namespace {

// Loads the built library the way a host does, by path and entry symbol, and throws when either is
// missing, so the test stops with the reason.
std::shared_ptr<PluginFactory> loadParley() {
    std::string path = (vexo::testing::outputFolder() / "libParley.so").string();
    // RTLD_NOW resolves the symbols at once, so an unresolved one fails here with a message
    // instead of at some later call. RTLD_LOCAL keeps the library's symbols out of the lookups of
    // libraries loaded afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    return PluginEntry::take(entry());
}

TEST(ParleyPlugin, ActivatesConvertsOldTabsFollowsFocusAndDisposes) {
    vexo::testing::ScratchFolder home;
    // Set before activation, so that the plug-in looks in the scratch folder and not in the real
    // settings of whoever runs the tests. Being declared after the folder, it also goes before the
    // folder does.
    vexo::testing::ScopedEnvironment claude("CLAUDE_CONFIG_DIR", home.path().string());
    vexo::testing::FakeHost::Fixture loop;
    auto host = vexo::testing::FakeHost::make();
    // One tab to convert, one to close and one of another plug-in that must be left alone.
    const TabInfo transcript{UUID::random(), "transcript.transcript", "Old"};
    const TabInfo project{UUID::random(), "chat.project", "Project"};
    const TabInfo notes{UUID::random(), "notes.note", "Notes"};
    // The tabs have to be in the workspace before activate() is called, because conversion and
    // closing happen during that call.
    host->fakeWorkspace->tabs = {OpenTab{transcript, vexo::testing::bytes(R"({"thread":"t1"})")}, OpenTab{project, std::nullopt},
                                 OpenTab{notes, std::nullopt}};

    std::shared_ptr<PluginFactory> factory = loadParley();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
    std::shared_ptr<VEXOPlugin> plugin = factory->makePlugin();
    auto scope = host->makeScope("chat");
    plugin->activate(scope);

    // The old transcript tab is a thread tab with the same id and state; the project tab is closed.
    auto& tabs = host->fakeWorkspace->tabs;
    // Three tabs less the closed project tab. This is an ASSERT because the checks below index the
    // list.
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].info.id, transcript.id);
    EXPECT_EQ(tabs[0].info.type, "chat.chat");
    EXPECT_EQ(tabs[0].state, vexo::testing::bytes(R"({"thread":"t1"})"));
    // Just the project tab is recorded as closed, so the conversion changed the old tab in place
    // and did not close and reopen it.
    EXPECT_EQ(host->fakeWorkspace->closedTabs, std::vector<UUID>{project.id});

    const auto* toggle = host->registration("chat.toggleTerminal");
    // "newChat" names both the command and the empty stage's form.
    const vexo::testing::FakeHost::Registration* newChat = nullptr;
    // The lookup by id alone cannot say which of the two registrations it returns, so the loop
    // also checks that the payload is a command.
    for (const auto& registered : host->registrations)
        if (registered.contribution.id() == "chat.newChat" &&
            std::holds_alternative<Contribution::Command>(registered.contribution.payload))
            newChat = &registered;
    // Both pointers are dereferenced right below, so a missing command must end the test here.
    ASSERT_TRUE(toggle && newChat);
    const auto& toggleCommand = std::get<Contribution::Command>(toggle->contribution.payload);
    const auto& newCommand = std::get<Contribution::Command>(newChat->contribution.payload);
    EXPECT_EQ(toggleCommand.title, "Toggle Terminal View");
    EXPECT_EQ(toggleCommand.key, KeyBinding::parse("ctrl+`"));
    EXPECT_EQ(toggleCommand.menu, MenuLocation::view);
    EXPECT_EQ(newCommand.title, "New Thread");
    EXPECT_EQ(newCommand.key, KeyBinding::parse("cmd+n"));
    EXPECT_FALSE(newCommand.menu);
    // No condition was given at all, so the function object is empty and must not be called,
    // unlike the toggle's below.
    EXPECT_FALSE(newCommand.isEnabled);

    // The toggle is enabled only on a thread or terminal tab; focusing a thread tab opens its model.
    host->fakeWorkspace->setFocusedTab(notes);
    EXPECT_FALSE(toggleCommand.isEnabled());
    // Uses the workspace's own entry: the local transcript value still carries the old type.
    host->fakeWorkspace->setFocusedTab(tabs[0].info);
    EXPECT_TRUE(toggleCommand.isEnabled());
    newCommand.run();
    EXPECT_EQ(host->fakeWorkspace->calls.back(), "newWorkspace");

    // Counted before disposal, so that the zero afterwards proves a removal and not that nobody
    // ever observed.
    std::size_t focusObservers = host->fakeWorkspace->focusObserverCount();
    EXPECT_EQ(focusObservers, 1u);
    // The command references above point into the host's registrations, which disposal takes away,
    // so they must not be used from here on.
    scope->dispose();
    EXPECT_EQ(host->fakeWorkspace->focusObserverCount(), 0u);
    EXPECT_FALSE(host->registration("chat.toggleTerminal"));
    EXPECT_FALSE(host->fakeSessions->observerCount());
}

// Calls activateChat directly instead of loading the library, which gives the test the store
// itself to look into.
TEST(ParleyPlugin, DisposalStopsEveryModelAndLetsTheStoreGo) {
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment claude("CLAUDE_CONFIG_DIR", home.path().string());
    vexo::testing::FakeHost::Fixture loop;
    auto host = vexo::testing::FakeHost::make();
    auto scope = host->makeScope("chat");
    std::shared_ptr<ChatStore> store = activateChat(scope);
    const TabInfo tab{UUID::random(), "chat.chat", "Thread"};
    // Unlike in the test above, the tab arrives after activation, so it is the change of focus
    // that makes the model for "t1".
    host->fakeWorkspace->tabs = {OpenTab{tab, vexo::testing::bytes(R"({"thread":"t1"})")}};
    host->fakeWorkspace->setFocusedTab(tab);
    ASSERT_TRUE(store->chats.contains("t1"));
    EXPECT_EQ(store->route.peek(), ChatRoute::thread("t1"));
    // An own reference keeps the model alive after the store has emptied its map, so its feed can
    // still be examined.
    std::shared_ptr<Chat> model = store->chats.at("t1");

    scope->dispose();
    EXPECT_TRUE(model->feed.isStopped());
    EXPECT_TRUE(store->chats.empty());
    // Once the test drops its reference, the weak pointer shows whether a callback or the model,
    // which is still held here, keeps the store alive. Such a cycle would make the last check
    // fail.
    std::weak_ptr<ChatStore> weak = store;
    store.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(ParleyPlugin, RegistersTheLeadSectionItsInstructionsAndTalkToLead) {
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment claude("CLAUDE_CONFIG_DIR", home.path().string());
    vexo::testing::FakeHost::Fixture loop;
    auto host = vexo::testing::FakeHost::make();
    // The test keeps its own pointer to the fake pages, to ask at the end which page the command
    // showed.
    auto pages = std::make_shared<vexo::testing::FakePages>();
    host->pagesService = pages;
    auto scope = host->makeScope("chat");
    std::shared_ptr<ChatStore> store = activateChat(scope);

    // Lead threads launch with their instructions and nothing else; other threads get nothing.
    const auto* role = host->registration("chat.role");
    ASSERT_TRUE(role);
    const auto& contributor = std::get<Contribution::LaunchContributor>(role->contribution.payload);
    EXPECT_EQ(contributor.order, 0);
    // claim() returns the thread id of the folder's lead, and that id is then used as the session
    // id of the launch.
    const std::string lead = store->leads->claim("/src/app");
    std::optional<LaunchAdditions> additions = contributor.contribute(LaunchInfo{SessionID(lead), "claude", "/src/app"});
    ASSERT_TRUE(additions);
    EXPECT_EQ(additions->instructions, LeadStore::projectInstructions("/src/app"));
    EXPECT_TRUE(additions->environment.empty() && additions->path.empty() && additions->arguments.empty());
    EXPECT_FALSE(additions->folder);
    // Same agent and same folder as before with another session id: the id decides, not the
    // folder.
    EXPECT_FALSE(contributor.contribute(LaunchInfo{SessionID("other"), "claude", "/src/app"}));

    // The section list belongs to the process, not to the fake host, so the test looks for its own
    // id and assumes nothing about other sections.
    const auto sections = ProjectSections::shared()->all();
    auto section = std::find_if(sections.begin(), sections.end(), [](const ProjectSection& s) { return s.id == "chat.lead"; });
    ASSERT_NE(section, sections.end());
    EXPECT_EQ(section->title, "Lead");
    EXPECT_EQ(section->order, 0);
    EXPECT_EQ(section->placement, ProjectSection::Placement::side);
    EXPECT_TRUE(section->shows("/anything"));

    // With nothing focused, "Talk to Lead" shows the projects page.
    const auto* talk = host->registration("chat.lead");
    ASSERT_TRUE(talk);
    const auto& command = std::get<Contribution::Command>(talk->contribution.payload);
    EXPECT_EQ(command.title, "Talk to Lead");
    EXPECT_EQ(command.key, KeyBinding::parse("shift+cmd+o"));
    EXPECT_EQ(command.menu, MenuLocation::window);
    EXPECT_FALSE(command.isEnabled);
    // No tab was given or focused in this test, which is the case that leads to the projects page.
    command.run();
    EXPECT_EQ(pages->current(), "projects.projects");

    scope->dispose();
    // Taken afresh, since the earlier list was read before disposal. The section must be gone even
    // though the list itself outlives the scope.
    const auto after = ProjectSections::shared()->all();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const ProjectSection& s) { return s.id == "chat.lead"; }));
    // The published leads are also shared by the process, so they are emptied here to keep this
    // test's lead out of those that run later.
    ProjectLeads::shared()->publish({});
}

}  // namespace
}  // namespace vexo::parley
