// Plug-ins' notifications: logged and shown on the desktop.

#include "Host/HostNotifications.h"

namespace vexo::host {

HostNotifications::HostNotifications(std::unique_ptr<notify::DesktopNotifier> desktop, Log log)
    : desktop_(std::move(desktop)), log_(std::move(log)) {}

HostNotifications::~HostNotifications() = default;

void HostNotifications::add(const std::string& id, const std::string& title, const std::string& body) {
    log_("notify.post", id + ": " + title);
    if (desktop_) desktop_->post(title, body);
}

}  // namespace vexo::host
