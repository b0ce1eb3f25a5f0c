// The sidebar's focused project and its Room section.

#include "Project/RoomFocus.h"

#include "Project/RoomSection.h"

#include "Kit/PluginScope.h"
#include "Kit/ProjectOnScreen.h"
#include "Kit/Projects.h"

namespace chambers {

RoomFocus::RoomFocus(std::shared_ptr<vexo::PluginScope> scope) : scope_(std::move(scope)) {
    sync();
}

void RoomFocus::sync() {
    // The project on screen, as the runs panel and the window wash follow it.
    project.set(vexo::projectOnScreen(*scope_));
    signedIn.set(scope_->account().current().has_value());
}

vexo::ui::View RoomFocusView::body() const {
    const std::optional<std::string>& path = focus->project.get();
    if (!path) return {};
    return vexo::ui::View(RoomSection(*path, hub, true, open)).id(*path);
}

}  // namespace chambers
