// The Greeter plug-in, the smallest complete plug-in and an example for plug-in authors: a
// sidebar panel with a button, a note tab type whose text is the tab's saved state, and a command
// that opens a note as the button does. It stores nothing of its own.

#include "HelloSidebar.h"
#include "NoteEditor.h"

#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Kit/VEXOPlugin.h"
#include "Kit/Workspace.h"

#include "UI/NativeScrollView.h"

#include <memory>

namespace vexo::greeter {

namespace {

class Greeter final : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        std::shared_ptr<WorkspaceAccess> workspace = scope->workspace();
        const std::string noteType = scope->qualify("note");
        auto newNote = [workspace, noteType] { workspace->openTab(noteType, std::nullopt, TabPlacement::focusedPane); };

        scope->sidebarPanel("places", SidebarSide::left, "Hello", "hand.wave", 0,
                            PluginView(std::function<ui::View()>([newNote] { return ui::View(HelloSidebar{newNote}); })));
        scope->tabType("note", "Note", "note.text", true, false, [](std::shared_ptr<TabContext> tab) {
            std::shared_ptr<NoteEditor> editor = NoteEditor::make(tab);
            // Only the tab's scope keeps the editor, so it ends with the tab whoever keeps its view.
            tab->scope()->onDispose([editor] {});
            return PluginView::nativeView([scroll = editor->scroll]() -> std::shared_ptr<NativeView> { return scroll; });
        });
        scope->command("newNote", "New Note", std::nullopt, std::nullopt, {}, newNote);
    }
};

}  // namespace

}  // namespace vexo::greeter

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::greeter::Greeter>(); });
}
