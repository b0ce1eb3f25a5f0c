#pragma once

// The message box of a thread (`Composer`), at the bottom of a thread page, of the new-thread view
// and under a project lead's conversation. It owns the text being written, the attached files and
// the editor's selection, mirrors every change into the shared drafts store under its draft key
// ("new" without a thread, "lead:" and the project for a project's lead, else "thread:" and the
// id), sends to the thread or starts a new one, and wires the editor to the thread: Return sends,
// Up in an empty box recalls the last message, Escape stops a working agent, pasted and dropped
// pictures become attachments. Above the box, while a new thread is written, hangs the project
// tab; inside it the attach, permission-mode, model and effort menus and the send/stop button.
//
// Embedders build it with the store, the thread (none for a new thread), the folder binding of a
// new thread, a placeholder and a focus signal that focuses the editor on every change:
//
//   Composer{.store = store, .chat = chat, .placeholder = "Reply", .focusSignal = signal}
//
// Main thread.

#include "Kit/Drafts.h"

#include "UI/Color.h"
#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::parley {

class Chat;
class ChatStore;
struct ChatSettings;

struct Composer {
    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    // Where a new thread starts; the project tab shows and sets it.
    ui::Binding<std::optional<std::string>> folder = ui::Binding<std::optional<std::string>>::constant(std::nullopt);
    std::string placeholder;
    bool showsProjectTab = true;
    std::int64_t focusSignal = 0;
    // Whether the editor takes the keyboard when it appears (the lead's on a project page waits).
    bool focusWhenShown = true;

    ui::State<std::string> text{""};
    ui::State<std::vector<std::string>> attachments{std::vector<std::string>()};
    ui::State<std::optional<Draft::Selection>> selection{std::nullopt};
    ui::State<std::int64_t> revision{0};
    ui::State<std::optional<std::string>> loaded{std::nullopt};
    ui::State<double> height{22};
    ui::State<std::int64_t> focusTick{0};
    // The counters last acted on, so that every change of them is seen once.
    ui::State<std::optional<std::int64_t>> seenFocusComposer{std::nullopt};
    ui::State<std::optional<std::int64_t>> seenFocusSignal{std::nullopt};

    // How a file path is written into a message so the agent reads it as a file: an at sign and
    // the path, the path in double quotes when it holds a space or a tab. Nothing is escaped: a
    // double quote inside the path stays as it is. The one rule for the composer, a thread's
    // attachments and the editor's pasted files. Any thread.
    static std::string mention(std::string_view path);

    // The colours of the raised send button's ring and shadow.
    static const ui::Color& primaryRing();
    static const ui::Color& primaryShadow();

    ui::View body() const;

private:
    std::string draftKey() const;
    bool empty() const;
    void load() const;
    void keep() const;
    void submit() const;
    void attach() const;
    void append(const std::vector<std::string>& paths) const;
    // The signals the composer reacts to: a new draft key, the store's focus request, the
    // embedder's focus signal.
    void follow() const;

    ChatSettings currentSettings() const;
    void setSettings(const ChatSettings& settings) const;
    bool stopState() const;

    ui::View projectTab() const;
    ui::View box() const;
    ui::View chips() const;
    ui::View editor() const;
    ui::View attachMenu() const;
    ui::View modeMenu() const;
    ui::View modelMenu() const;
    ui::View sendButton() const;
    ui::View boxBackground() const;
};

}  // namespace vexo::parley
