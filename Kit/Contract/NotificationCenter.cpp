// In-process notification centres.

#include "Kit/NotificationCenter.h"

#include <vector>

namespace vexo {

// Delivers notifications, within the call to post, to handlers chosen by name and optionally by
// object. The two shared centres are separate instances, so a post to one does not reach observers
// of the other. addObserver files a handler under a fresh id and returns the function that removes
// it; post works from a list of ids.
std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    static const std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    return center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::workspaceCenter() {
    static const std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    return center;
}

NotificationCenter::~NotificationCenter() = default;

Off NotificationCenter::addObserver(std::string name, const void* object, Handler handler) {
    std::uint64_t id = ++nextID_;
    observers_.emplace(id, Observer{std::move(name), object, std::make_shared<Handler>(std::move(handler))});
    // The weak pointer lets this function outlive the centre. Ids are not reused, so a second call
    // removes nothing.
    return [weak = weak_from_this(), id] {
        if (auto self = weak.lock()) self->observers_.erase(id);
    };
}

void NotificationCenter::post(const Notification& notification) {
    // Observers may add or remove observers while they run: call those present at the start that
    // are still there when their turn comes.
    std::vector<std::uint64_t> ids;
    // An observer with a null object hears every sender; otherwise the addresses must match.
    for (const auto& [id, observer] : observers_)
        if (observer.name == notification.name && (!observer.object || observer.object == notification.object))
            ids.push_back(id);
    for (std::uint64_t id : ids) {
        auto found = observers_.find(id);
        if (found == observers_.end()) continue;
        // This copy keeps the handler alive if it removes its own observer while running.
        std::shared_ptr<Handler> handler = found->second.handler;
        (*handler)(notification);
    }
}

}  // namespace vexo
