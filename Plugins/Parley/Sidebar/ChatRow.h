#pragma once

// One thread of the threads sidebar: its title, what its agent is doing (waiting for the person,
// working, or how long ago it last changed), a click that opens it, its folder as tooltip, a
// context menu of what one can do with a thread, and a drag that carries it elsewhere in the
// application. `age` and `provider` serve the lead's status and lead row too. Main thread.

#include "Store/ChatItem.h"

#include "Kit/ThreadDrag.h"

#include "Base/Dates.h"
#include "UI/PasteboardItem.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::parley {

class ChatStore;

struct ChatRow {
    std::shared_ptr<ChatStore> store;
    ChatItem item;
    bool selected = false;
    double indent = 0;
    ui::State<bool> hover{false};

    ChatRow(std::shared_ptr<ChatStore> store, ChatItem item, bool selected, double indent = 0)
        : store(std::move(store)), item(std::move(item)), selected(selected), indent(indent) {}

    ui::View body() const;

    // How long ago `date` was, shortly: "now" under a minute (and for a date in the future), then
    // whole minutes, hours, days or weeks with "m", "h", "d" or "w" ("5m", "23h", "16w").
    static std::string age(base::Date date);
    static std::string age(base::Date date, base::Date now);
    // The drag item of a thread: its JSON under the application's thread type alone, so it is
    // taken only inside the application.
    static ui::PasteboardItem provider(const ThreadDrag& drag);

    // The hover state is the row's own; rows equal in what they show skip their body.
    friend bool operator==(const ChatRow& a, const ChatRow& b) {
        return a.store == b.store && a.item == b.item && a.selected == b.selected && a.indent == b.indent;
    }

private:
    ui::View status() const;
    std::vector<ui::View> menu() const;
};

}  // namespace vexo::parley
