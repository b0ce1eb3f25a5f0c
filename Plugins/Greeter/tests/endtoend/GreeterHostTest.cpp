// Greeter in the real host, in process: a note typed into the tab the host placed, with part of
// it selected, is there again after the host shuts down and starts on the same folders: its text,
// its title and its selection.

#include "HostFixture.h"

#include "Host/MainWindow.h"
#include "Host/Workspace.h"

#include "UI/EditableTextView.h"
#include "UI/NativeScrollView.h"

namespace vexo::greeter {
namespace {

using host::testing::HostFixture;

class GreeterInTheHost : public HostFixture {
protected:
    // The text view of the note tab the host placed in its window.
    static ui::EditableTextView* placedNote(host::Host& host, const UUID& tab) {
        host.mainWindow().placeTabs();
        auto scroll = std::dynamic_pointer_cast<ui::NativeScrollView>(host.mainWindow().tabView(tab));
        return scroll ? dynamic_cast<ui::EditableTextView*>(scroll->documentView().get()) : nullptr;
    }
};

TEST_F(GreeterInTheHost, ANoteKeepsItsTextTitleAndSelectionAcrossARestart) {
    addPlugins({"libGreeter.so"});
    const std::string text = "\n\nShopping list\nmilk and bread";
    UUID id;
    {
        host::Host& host = startHost();
        host.loadPlugins();
        host.stages()->openTab("greeter.note", std::nullopt, TabPlacement::focusedPane);
        id = host.stages()->focusedTab()->id;
        ui::EditableTextView* note = placedNote(host, id);
        ASSERT_TRUE(note);
        for (char c : text) c == '\n' ? note->insertNewline() : note->insertText(std::string(1, c));
        note->setSelectedRange({25, 5});
        loop.runUntilIdle();
        EXPECT_EQ(host.stages()->tab(id)->info.title, "Shopping list");
        stopHost();
    }

    host::Host& host = startHost();
    host.loadPlugins();
    const host::Workspace::Tab* tab = host.stages()->tab(id);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->info.title, "Shopping list");
    EXPECT_EQ(tab->state, Data(text.begin(), text.end()));
    ui::EditableTextView* note = placedNote(host, id);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->string(), text);
    EXPECT_EQ(note->selectedRange(), (ui::TextRange{25, 5}));
}

}  // namespace
}  // namespace vexo::greeter
