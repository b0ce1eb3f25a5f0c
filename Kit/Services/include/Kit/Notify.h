#pragma once

// Telling the user about events. PluginScope::notify records an item in the process-wide `Inbox`
// (newest first, at most 100) and posts a system notification through the `NotificationRelay`;
// opening the item or clicking the notification runs the plug-in's handler. The host shows the
// inbox, installs the system's notification centre in the relay, and reports clicks back to it.
// Nothing here is saved. Main thread, except where a member says otherwise.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

class VEXO_EXPORT Inbox : public std::enable_shared_from_this<Inbox> {
public:
    static constexpr std::size_t capacity = 100;

    struct Item {
        enum class Kind { needsYou, finished, notice };

        std::string id;  // for plug-in items the plug-in id, "." and the plug-in's own id
        std::string title;
        std::string body;
        Kind kind = Kind::notice;
        std::optional<std::string> thread;  // the agent thread the item is about
        Date date;
        bool read = false;

        friend bool operator==(const Item&, const Item&) = default;
    };

    static std::shared_ptr<Inbox> shared();
    Inbox() = default;

    // Newest first.
    const std::vector<Item>& items() const { return items_; }
    // Items that are not `needsYou` and not read.
    std::int64_t unread() const;

    // Puts the item first, replacing items with its id; a `needsYou` item with a thread also
    // replaces that thread's `finished` items. The oldest items beyond 100 are dropped.
    void add(Item item);
    // Removes every item with the id; nobody is told when there is none.
    void remove(const std::string& id);
    // The user opened the item: it goes unless it is `needsYou` (that stays until withdrawn), and
    // the handler stored under the id runs, whether or not an item was found.
    void open(const std::string& id);
    // Removes every `notice` item.
    void markAllRead();
    // The user saw these threads: removes their `finished` items.
    void seen(const std::set<std::string>& threads);
    // Removes every item that is not `needsYou`; the observers are told even when nothing went.
    void clear();
    // Stores a click handler under the id exactly as given, for the life of the process.
    void setHandler(const std::string& id, std::function<void()> handler);
    // Calls the handler after every change.
    Off observe(std::function<void()> handler);

private:
    void changed();

    std::vector<Item> items_;
    std::map<std::int64_t, std::function<void()>> observers_;
    std::int64_t nextKey_ = 0;
};

VEXO_EXPORT std::string_view toString(Inbox::Item::Kind kind);
template <>
VEXO_EXPORT std::optional<Inbox::Item::Kind> fromString<Inbox::Item::Kind>(std::string_view text);

// The system's notification centre as the host provides it (on Linux the host records the
// notification, shows it in its own list, and passes it to notify-send when that is present).
class VEXO_EXPORT UserNotificationCenter {
public:
    virtual ~UserNotificationCenter();

    // Whether the application is frontmost; nothing is posted then, the inbox item is the trace.
    virtual bool isApplicationActive() = 0;
    // Asks the user once whether alerts and sounds may be shown; `answer` may run on any thread.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    // Delivers a notification at once: no sound, badge or attachment.
    virtual void add(const std::string& id, const std::string& title, const std::string& body) = 0;
    // Removes delivered notifications with the id.
    virtual void removeDelivered(const std::string& id) = 0;
};

// Posts system notifications and routes their clicks back to the plug-ins' handlers.
class VEXO_EXPORT NotificationRelay {
public:
    static std::shared_ptr<NotificationRelay> shared();
    NotificationRelay() = default;

    // The host installs its centre; without one (a process that is no application) nothing is
    // posted.
    void setCenter(std::shared_ptr<UserNotificationCenter> center);
    // Posts unless the application is active; the first post of the process asks for permission
    // and delivers once the answer comes, whatever it is.
    void post(const std::string& id, const std::string& title, const std::string& body);
    // Removes the delivered notification; the click handler stays.
    void withdraw(const std::string& id);
    // The user clicked the notification with this id. Any thread: the handler runs on the main
    // thread and stays stored; the inbox item is not touched.
    void didReceive(const std::string& id);

    bool hasHandler(const std::string& id) const { return handlers_.contains(id); }
    void setHandler(const std::string& id, std::function<void()> handler);
    void removeHandler(const std::string& id);
    // Runs the handler stored under the id, if any.
    void runHandler(const std::string& id);
    // Whether permission was asked in this process.
    bool asked() const { return asked_; }

private:
    std::shared_ptr<UserNotificationCenter> center_;
    std::map<std::string, std::function<void()>> handlers_;
    bool asked_ = false;
};

}  // namespace vexo
