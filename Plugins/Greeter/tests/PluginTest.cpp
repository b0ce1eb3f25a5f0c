// The plug-in library as the host loads it: its entry and version, the panel, tab type and
// command it registers and undoes on disposal, the panel's button and the command opening note
// tabs, and a note tab's editor living exactly as long as its tab's scope.

#include "Kit/Contributions.h"
#include "Kit/TabContext.h"
#include "Kit/VEXOPlugin.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"

#include "UI/Color.h"
#include "UI/Driver.h"
#include "UI/EditableTextView.h"
#include "UI/NativeScrollView.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>

namespace vexo::greeter {
namespace {

using vexo::testing::FakeHost;

// Loads the built library with dlopen and runs the plug-in against a fake host. SetUp turns the
// exported entry into a factory, checks its version, makes the plug-in and activates it on a
// scope, and that activation fills the host's registrations. The tests then look contributions up
// by qualified id and call their payloads as a host would. Disposing the scope undoes the
// registrations.
std::shared_ptr<PluginFactory> loadGreeter() {
    std::string path = (vexo::testing::outputFolder() / "libGreeter.so").string();
    // RTLD_NOW resolves symbols during loading, so a missing function fails here with a dlerror
    // text and not halfway through a test. RTLD_LOCAL keeps the library's symbols out of later
    // lookups by other libraries.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    if (!library) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(library, std::string(PluginEntry::symbol).c_str()));
    if (!entry) throw std::runtime_error("no entry symbol");
    // The entry returns an untyped pointer across the C boundary; take() turns it back into the
    // shared factory.
    return PluginEntry::take(entry());
}

class GreeterPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::shared_ptr<PluginFactory> factory = loadGreeter();
        // A fatal failure here skips the activation and the test body, but TearDown still runs.
        ASSERT_EQ(factory->compiledVersion(), (Version{0, 33, 0}));
        plugin = factory->makePlugin();
        plugin->activate(scope);
    }
    // Runs even when a test has disposed the scope itself, so a second dispose has to be harmless.
    void TearDown() override { scope->dispose(); }

    // Throws instead of asserting, because gtest's ASSERT macros need a function that returns
    // void. An id registered as another kind of contribution makes std::get throw as well. The
    // result refers into the host's registration, so read it before the scope is disposed.
    template <class Payload>
    const Payload& registered(const std::string& id) {
        const FakeHost::Registration* registration = host->registration(id);
        if (!registration) throw std::runtime_error("not registered: " + id);
        return std::get<Payload>(registration->contribution.payload);
    }
    // Suits views drawn by the UI framework. The note tab gives a native scroll view instead, so
    // its test casts the result itself.
    static ui::Rendered shown(const PluginView& view) {
        return ui::Rendered(std::dynamic_pointer_cast<ui::HostingView>(view.makeNSView(PluginView::Sizing::fill)));
    }

    FakeHost::Fixture fixture;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("greeter");
    std::shared_ptr<VEXOPlugin> plugin;
};

TEST_F(GreeterPlugin, RegistersAPanelANoteTabTypeAndACommandAndUndoesThemOnDisposal) {
    // The plug-in registers plain "places"; the scope puts its own name in front, giving
    // "greeter.places".
    const auto& panel = registered<Contribution::SidebarPanel>("greeter.places");
    EXPECT_EQ(panel.side, SidebarSide::left);
    EXPECT_EQ(panel.title, "Hello");
    EXPECT_EQ(panel.symbol, "hand.wave");
    EXPECT_EQ(panel.order, 0);
    EXPECT_FALSE(panel.section);

    const auto& note = registered<Contribution::TabType>("greeter.note");
    EXPECT_EQ(note.title, "Note");
    EXPECT_EQ(note.symbol, "note.text");
    EXPECT_TRUE(note.showsInNewTab);
    EXPECT_FALSE(note.showsThreads);

    const auto& command = registered<Contribution::Command>("greeter.newNote");
    EXPECT_EQ(command.title, "New Note");
    EXPECT_FALSE(command.key);
    EXPECT_FALSE(command.menu);
    EXPECT_FALSE(command.isEnabled);

    scope->dispose();
    EXPECT_TRUE(host->active().empty());
}

TEST_F(GreeterPlugin, ThePanelsButtonAndTheCommandEachOpenANewNoteInTheFocusedPane) {
    ui::Rendered panel = shown(registered<Contribution::SidebarPanel>("greeter.places").view);
    EXPECT_TRUE(panel.find(ui::byText("Hello")).isHeader());
    // Going up from the symbol to its parent proves that icon and title sit in the same label.
    EXPECT_EQ(panel.find(ui::bySymbol("note.text.badge.plus")).parent().find(ui::byText("New Note")).text(), "New Note");
    ui::Node aside = panel.find(ui::byText("Plugins draw here"));
    EXPECT_TRUE(panel.find(ui::bySymbol("puzzlepiece.extension")).exists());
    // A system colour depends on its surroundings, so the expected value is resolved with the
    // node's own traits.
    EXPECT_EQ(aside.color(), ui::Color::system(ui::SystemColor::secondaryLabel).resolve(aside.environment().colorTraits()));

    panel.find(ui::byLabel("New Note")).tap();
    // The second tap shows that a further note is opened and the first is not reused: two taps and
    // one command make three calls.
    panel.find(ui::byLabel("New Note")).tap();
    registered<Contribution::Command>("greeter.newNote").run();

    const auto& opened = host->fakeWorkspace->openTabCalls;
    ASSERT_EQ(opened.size(), 3u);
    for (const auto& call : opened) {
        EXPECT_EQ(call.type, "greeter.note");
        EXPECT_FALSE(call.state);
        EXPECT_EQ(call.placement, TabPlacement::focusedPane);
    }
}

TEST_F(GreeterPlugin, ANoteTabsEditorLivesAsLongAsTheTabsScope) {
    std::shared_ptr<PluginScope> tabScope = scope->child("tab");
    auto context = TabContext::make(TabInfo{UUID::random(), "greeter.note", "Note"}, tabScope, Data{'h', 'i'},
                                    [](const std::optional<Data>&) {}, [](const std::string&) {});
    // Calls the registered factory, which builds the editor and ties it to the tab's scope.
    PluginView view = registered<Contribution::TabType>("greeter.note").view(context);
    std::weak_ptr<TabContext> kept = context;
    // Drops the test's own reference, so from here the context lives only through what the plug-in
    // holds.
    context.reset();
    auto scroll = std::dynamic_pointer_cast<ui::NativeScrollView>(view.makeNSView(PluginView::Sizing::fill));
    ASSERT_TRUE(scroll);
    auto& text = static_cast<ui::EditableTextView&>(*scroll->documentView());
    EXPECT_EQ(text.string(), "hi");

    // The caret starts at the end of the text, so "hi" becomes "hi!".
    text.insertText("!");
    ASSERT_FALSE(kept.expired()) << "the editor keeps its tab";
    EXPECT_EQ(kept.lock()->state(), (Data{'h', 'i', '!'}));

    // Releases the dispose callback that owns the editor, and with it the editor's hold on the
    // tab. The test still holds the view and its scroll view, so this also shows that neither
    // keeps the editor alive, and the text reference stays valid for the check below.
    tabScope->dispose();
    EXPECT_TRUE(text.delegate.expired());
    EXPECT_TRUE(kept.expired());
}

}  // namespace
}  // namespace vexo::greeter
