#pragma once

// The host's notification centre for the kit's NotificationRelay: every notification a plug-in
// posts is logged (its id and title), handed to the window, and shown on the desktop through
// notify-send where the machine has it. The host has no window that could be frontmost, so it is never "active", and
// permission is always granted. Delivered desktop notifications cannot be taken back. Any thread.

#include "Kit/Notify.h"
#include "Notify/DesktopNotifier.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo::host {

class HostNotifications : public UserNotificationCenter {
public:
    using Log = std::function<void(const std::string& event, const std::string& message)>;

    // Called with the title and body of each notification, on the posting thread.
    using Shown = std::function<void(const std::string& title, const std::string& body)>;

    // Without a notifier nothing reaches the desktop; the log line is written and `shown` called
    // all the same.
    HostNotifications(std::unique_ptr<notify::DesktopNotifier> desktop, Log log, Shown shown = {});
    ~HostNotifications() override;

    bool isApplicationActive() override { return false; }
    void requestAuthorization(std::function<void(bool)> answer) override { answer(true); }
    void add(const std::string& id, const std::string& title, const std::string& body) override;
    void removeDelivered(const std::string&) override {}

private:
    std::unique_ptr<notify::DesktopNotifier> desktop_;
    Log log_;
    Shown shown_;
};

}  // namespace vexo::host
