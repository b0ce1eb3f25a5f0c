// Plug-ins' notifications: logged and shown on the desktop.

#include "Host/HostNotifications.h"

namespace vexo::host {

// Each notification is logged with its id and title, then handed to the shown callback and the
// desktop notifier. Either of these may be empty and is then skipped; the body isn't logged.
HostNotifications::HostNotifications(std::unique_ptr<notify::DesktopNotifier> desktop, Log log, Shown shown)
    : desktop_(std::move(desktop)), log_(std::move(log)), shown_(std::move(shown)) {}

HostNotifications::~HostNotifications() = default;

void HostNotifications::add(const std::string& id, const std::string& title, const std::string& body) {
    log_("notify.post", id + ": " + title);
    if (shown_) shown_(title, body);
    if (desktop_) desktop_->post(title, body);
}

}  // namespace vexo::host
