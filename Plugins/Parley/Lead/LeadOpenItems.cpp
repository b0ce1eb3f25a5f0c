// The lead's open items and its activity mark.

#include "Lead/LeadOpenItems.h"

#include "Store/ChatStore.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Controls.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

std::vector<View> LeadOpenItems::items() const {
    // The menu actions run later, when this value may be gone, so they capture copies of the store
    // pointer and the thread id instead of `this`.
    const std::shared_ptr<ChatStore> target = store;
    const std::string id = thread;
    return {
        Button("Open in This Workspace", [target, id] { target->open(ChatRoute::thread(id), ThreadPlacement::focusedPane); }),
        Button("Open to the Side", [target, id] { target->open(ChatRoute::thread(id), ThreadPlacement::splitRight); }),
        Button("Open as Terminal", [target, id] { target->showTerminal(id); }),
    };
}

View LeadIndicator(const std::optional<SessionActivity>& activity) {
    if (!activity) return View();
    // The switch names each state and has no default, so a compiler that checks enum switches can
    // point here when a state is added. Idle and ended leave it and get the same empty view as a
    // missing activity.
    switch (activity->state()) {
    case SessionActivity::State::blocked:
        return Circle().fill(env()[vexoAppearance].colors.accent).frame({.width = 7, .height = 7});
    case SessionActivity::State::working:
        return ProgressView(ControlSize::mini);
    case SessionActivity::State::idle:
    case SessionActivity::State::ended:
        break;
    }
    return View();
}

}  // namespace vexo::parley
