// A plug-in built only for the web front's tests: a rail page that takes dropped files and lists
// them, a toolbar item, a status item that tells what happened last, a right-sidebar section of
// notes with a count and an "Add Note" action, a command with a key binding that says hello, one
// that asks about a draft in an alert, one that pastes the pasteboard's text as a note and one
// that copies a greeting, one that opens a window of its own, a settings pane, a search provider,
// and a rail page showing a web page (made when the page is first shown) whose title, which a
// press of its button or typing in its field changes, the status item tells.

#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginWindow.h"
#include "Kit/Search.h"
#include "Kit/Sidebar.h"
#include "Kit/URL.h"
#include "Kit/VEXOPlugin.h"
#include "Kit/WebSurface.h"

#include "Runtime/Observable.h"
#include "UI/Services/Pasteboard.h"
#include "UI/Views.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo::front {

namespace {

struct Board {
    rt::Observable<std::string> status{"Ready"};
    rt::Observable<std::vector<std::string>> dropped;
    rt::Observable<std::vector<std::string>> notes;
    int hellos = 0;
};

rt::Task<std::vector<SearchResult>> findFruit(std::string query) {
    std::vector<SearchResult> results;
    for (const char* fruit : {"apple", "banana", "cherry"})
        if (std::string(fruit).find(query) != std::string::npos)
            results.push_back(SearchResult{fruit, fruit, std::string("A fruit"), "star", [] {}});
    co_return results;
}

// A button at 20,20 (200 by 80) and a field at 20,140 that retitle the page.
constexpr const char* webPage =
    "<!doctype html><title>Waiting</title><body style=\"margin:0;background:#fff8e0;font:24px sans-serif\">"
    "<button id=\"press\" style=\"position:absolute;left:20px;top:20px;width:200px;height:80px;font-size:24px\">Press</button>"
    "<input id=\"field\" style=\"position:absolute;left:20px;top:140px;width:300px;height:40px;font-size:24px\">"
    "<script>press.onclick = () => { document.title = 'Pressed'; };"
    "field.oninput = () => { document.title = 'Typed ' + field.value; };</script>";

class FrontPlugin : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override {
        auto board = std::make_shared<Board>();
        std::weak_ptr<PluginScope> weak = scope;
        // Content is built in Lazy bodies, so what it reads is followed.
        scope->page("board", "Board", "square.grid", 5, PluginView([board] {
                        return ui::Lazy([board] {
                        std::vector<ui::View> rows{ui::Text("Board").font(ui::Font::system(20, ui::FontWeight::semibold))};
                        for (const std::string& name : board->dropped.get())
                            rows.push_back(ui::Text("Dropped " + name).id(name));
                        rows.push_back(ui::Text("Drop files here")
                                           .padding(40)
                                           .frame({.maxWidth = ui::infinity})
                                           .onDrop({std::string(ui::Pasteboard::fileURL)},
                                                   [board](const std::vector<ui::PasteboardItem>& items) {
                                                       board->dropped.update([&](std::vector<std::string>& names) {
                                                           for (const auto& item : items) {
                                                               const auto& bytes = item.at(std::string(ui::Pasteboard::fileURL));
                                                               names.push_back(URL(std::string(bytes.begin(), bytes.end())).lastPathComponent());
                                                           }
                                                       });
                                                       return true;
                                                   })
                                           .id("zone"));
                        return ui::VStack({.alignment = ui::HAlign::leading, .spacing = 8}, std::move(rows)).padding(16);
                        });
                    }));
        scope->page("web", "Web", "globe", 6, PluginView::nativeView([board, weak]() -> std::shared_ptr<NativeView> {
                        auto scope = weak.lock();
                        if (!scope) return nullptr;
                        std::shared_ptr<WebSurface> surface = scope->web(WebLinkPolicy::inPlace);
                        surface->onEvent([board](const WebSurface::Event& event) {
                            if (const auto* title = std::get_if<WebSurface::Event::Title>(&event.value))
                                board->status.set("Web: " + title->title);
                        });
                        surface->load(std::string(webPage), std::nullopt);
                        return surface->view();
                    }));
        scope->toolbarItem("greeting", "Greeting", ToolbarPlacement::leading, 0,
                           PluginView([] { return ui::Text("Front plug-in"); }));
        scope->statusItem("status", StatusAlignment::leading, 0, PluginView([board] { return ui::Lazy([board] { return ui::Text(board->status.get()); }); }));
        sidebarSection(
            *scope, "notes", "Notes", 30,
            [board, weak]() -> std::optional<SidebarSectionState> {
                return SidebarSectionState{static_cast<std::int64_t>(board->notes.get().size()),
                                           SidebarSectionAction{"Add Note", "plus", [board] {
                                                                    board->notes.update([](std::vector<std::string>& notes) {
                                                                        notes.push_back("Note " + std::to_string(notes.size() + 1));
                                                                    });
                                                                }}};
            },
            [board] {
                return ui::Lazy([board] {
                    std::vector<ui::View> rows;
                    for (const std::string& note : board->notes.get()) rows.push_back(ui::Text(note).id(note));
                    if (rows.empty()) rows.push_back(ui::Text("No notes"));
                    return ui::VStack({.alignment = ui::HAlign::leading, .spacing = 4}, std::move(rows));
                });
            });
        scope->command("hello", "Say Hello", KeyBinding::parse("shift+cmd+h"), MenuLocation::edit, {}, [board] {
            board->status.set("Hello " + std::to_string(++board->hellos));
        });
        scope->command("ask", "Ask About the Draft", KeyBinding::parse("alt+cmd+a"), MenuLocation::file, {}, [board, weak] {
            auto scope = weak.lock();
            if (!scope) return;
            showAlert(*scope, Alert{"Keep the draft?", "It has not been sent.", {"Keep", "Discard"}},
                      [board](std::size_t button) { board->status.set(button == 0 ? "Answered Keep" : "Answered Discard"); });
        });
        // The pasteboard both ways: a paste adds its text as a note; a copy puts a greeting on it.
        scope->command("paste", "Paste as Note", KeyBinding::parse("cmd+v"), MenuLocation::edit, {}, [board] {
            if (std::optional<std::string> text = ui::Pasteboard::general().string())
                board->notes.update([&](std::vector<std::string>& notes) { notes.push_back(*text); });
        });
        scope->command("copy", "Copy Greeting", std::nullopt, MenuLocation::edit, {}, [] {
            ui::Pasteboard::general().clearContents();
            ui::Pasteboard::general().setString("Greetings from the host");
        });
        std::shared_ptr<PluginWindow> scratchpad =
            scope->window("scratchpad", "Scratchpad", {{480, 320}, {200, 120}, false},
                          PluginView([] { return ui::Text("Scratchpad window").padding(24); }));
        scope->command("scratchpad", "Open Scratchpad", std::nullopt, MenuLocation::file, {},
                       [window = std::weak_ptr<PluginWindow>(scratchpad)] {
                           if (auto shown = window.lock()) shown->show();
                       });
        scope->settingsPane("front", std::string("Front"), 10, [] { return ui::Text("Front settings"); });
        scope->searchProvider("fruit", "Fruit", 0, [](std::string query) { return findFruit(std::move(query)); });
    }
};

}  // namespace

}  // namespace vexo::front

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::front::FrontPlugin>(); });
}
