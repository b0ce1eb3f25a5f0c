// The notes plug-in as the real host loads it from its folder, beside the threads sidebar and the
// sample note plug-in, over a fake agent's session in a private terminal core: staging the
// session's thread shows its note in the sidebar's notes section, typing there writes the thread's
// notes file half a second later, and a deletion of the thread that another plug-in announces
// through the host closes the thread's notes tab without writing its unsaved edit and moves the
// file to the Trash. A sample note typed beside them is there again after the host restarts.

#include "NestedViews.h"
#include "PluginEndToEndFixture.h"

#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"
#include "Kit/Workspace.h"
#include "TestSupport/ScopedEnvironment.h"

#include "Base/FileIO.h"
#include "Host/Host.h"
#include "Host/MainWindow.h"
#include "Host/Workspace.h"
#include "UI/Driver.h"
#include "UI/EditableTextView.h"
#include "UI/HostingView.h"
#include "UI/NativeScrollView.h"

#include <filesystem>

namespace jotter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vexo::host::testing::PluginEndToEnd;

class JotterEndToEnd : public PluginEndToEnd {
protected:
    vexo::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", (temporary.path() / "xdg").string()};
};

TEST_F(JotterEndToEnd, TheSectionShowsTheStagedThreadsNoteSavesItTheDeletionTrashesItAndASampleNoteOutlivesARestart) {
    addPlugins({"libStrands.so", "libJotter.so", "libGreeter.so"});
    vexo::host::Host& host = startCoreHost();
    host.loadPlugins();
    loop.runUntilIdle();
    auto find = [&](const vexo::ui::Query& query) {
        return vexo::host::testing::findIn(host.mainWindow().chromeView(), query);
    };
    // The section's editor; its header's title reads "Notes" too.
    const vexo::ui::Query notesEditor = vexo::ui::byLabel("Notes") && vexo::ui::byKind(vexo::ui::NodeKind::textField);

    std::shared_ptr<vexo::SessionsAccess> sessions = host.sessions();
    vexo::SessionID id = await(sessions->start(vexo::AgentStart{.agent = "claude", .folder = project().string(), .title = "Notes"}));
    const fs::path notesFile = folders().pluginData("notes") / (id.rawValue + ".md");
    vexo::base::writeFileAtomically(notesFile, "remember the milk");
    host.workspace()->openThread(id.rawValue, project().string(), std::string("Notes"), vexo::ThreadPlacement::automatic);
    ASSERT_TRUE(until([&] { return host.workspace()->stageThread() == id.rawValue; }));

    if (!find(notesEditor).has_value()) find(vexo::ui::byLabel("Toggle Right Sidebar"))->tap();
    ASSERT_TRUE(until([&] {
        std::optional<vexo::ui::Node> editor = find(notesEditor);
        return editor && editor->fieldText() == "remember the milk";
    })) << vexo::base::readTextFile(folders().log);
    EXPECT_FALSE(find(vexo::ui::byText("Notes for this thread")).has_value());

    ASSERT_TRUE(find(notesEditor)->setText("remember the milk and eggs"));
    loop.runUntilIdle();
    EXPECT_EQ(vexo::base::readTextFile(notesFile), "remember the milk") << "not before half a second";
    ASSERT_TRUE(until([&] { return vexo::base::readTextFile(notesFile) == "remember the milk and eggs"; }));

    // A notes tab of the thread, with an edit not yet saved when the thread is deleted.
    const std::string state = R"({"key":")" + id.rawValue + R"("})";
    host.workspace()->openTab("notes.notes", vexo::Data(state.begin(), state.end()), vexo::TabPlacement::splitRight);
    std::shared_ptr<vexo::ui::EditableTextView> tabText;
    ASSERT_TRUE(until([&] {
        std::vector<vexo::OpenTab> tabs = host.workspace()->openTabs("notes.notes");
        auto scroll = tabs.empty() ? nullptr : std::dynamic_pointer_cast<vexo::ui::NativeScrollView>(
                                                   host.mainWindow().tabView(tabs[0].info.id));
        tabText = scroll ? std::dynamic_pointer_cast<vexo::ui::EditableTextView>(scroll->documentView()) : nullptr;
        return tabText != nullptr;
    }));
    EXPECT_EQ(tabText->string(), "remember the milk and eggs");
    tabText->insertText(" and bread");

    std::shared_ptr<vexo::PluginScope> other = vexo::PluginScope::make("tester", host.shared_from_this(), std::nullopt);
    other->announceThreadsDeleted({id.rawValue});
    loop.runUntilIdle();
    EXPECT_TRUE(host.workspace()->openTabs("notes.notes").empty()) << "the deleted thread's notes tab closes";
    loop.advance(1s);
    loop.runUntilIdle();
    EXPECT_FALSE(fs::exists(notesFile)) << "neither the tab nor the section writes it again";
    const fs::path trashed = temporary.path() / "xdg" / "Trash" / "files" / (id.rawValue + ".md");
    ASSERT_TRUE(fs::exists(trashed));
    EXPECT_EQ(vexo::base::readTextFile(trashed), "remember the milk and eggs");
    other->dispose();
    sessions->stop(id);

    // A sample note beside them, with part of it selected, outlives a restart of the host.
    host.stages()->openTab("greeter.note", std::nullopt, vexo::TabPlacement::focusedPane);
    const vexo::UUID noteTab = host.stages()->focusedTab()->id;
    auto placedNote = [](vexo::host::Host& on, const vexo::UUID& tab) {
        on.mainWindow().placeTabs();
        auto scroll = std::dynamic_pointer_cast<vexo::ui::NativeScrollView>(on.mainWindow().tabView(tab));
        return scroll ? std::dynamic_pointer_cast<vexo::ui::EditableTextView>(scroll->documentView()) : nullptr;
    };
    std::shared_ptr<vexo::ui::EditableTextView> note = placedNote(host, noteTab);
    ASSERT_TRUE(note);
    note->insertText("Errands");
    note->insertNewline();
    note->insertText("post office");
    note->setSelectedRange({8, 4});
    loop.runUntilIdle();
    stopHost();

    vexo::host::Host& again = startCoreHost();
    again.loadPlugins();
    loop.runUntilIdle();
    const vexo::host::Workspace::Tab* kept = again.stages()->tab(noteTab);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->info.title, "Errands");
    note = placedNote(again, noteTab);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->string(), "Errands\npost office");
    EXPECT_EQ(note->selectedRange(), (vexo::ui::TextRange{8, 4}));
    EXPECT_FALSE(fs::exists(notesFile)) << "the deleted thread's note is not written back on quitting";
}

}  // namespace
}  // namespace jotter
