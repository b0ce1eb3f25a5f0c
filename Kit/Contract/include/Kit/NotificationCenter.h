#pragma once

// Named notifications posted within the process, for observers that follow system and
// application events by name (the machine woke, the application will quit). Two shared centres
// stand for the platform's: `defaultCenter()` and `workspaceCenter()` (system-level events); the
// host posts what it learns of. Main thread: observers are called synchronously by `post`, in no
// fixed order.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vexo {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by identity
};

class VEXO_EXPORT NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Handler = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    static std::shared_ptr<NotificationCenter> workspaceCenter();

    NotificationCenter() = default;
    virtual ~NotificationCenter();

    // Calls `handler` for every notification named `name` from `object` (null: from any sender),
    // until the returned Off is called. The Off holds the centre weakly.
    Off addObserver(std::string name, const void* object, Handler handler);
    void post(const Notification& notification);

private:
    struct Observer {
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextID_ = 0;
};

}  // namespace vexo
