#pragma once

// What the lead toolbar and the lead row share: the three ways to open the lead thread elsewhere
// (`LeadOpenItems`, menu items), and the mark of its activity (`LeadIndicator`: an accent dot while
// it waits for the user, a small spinner while it works, nothing otherwise). Main thread.

#include "Kit/Sessions.h"

#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::parley {

class ChatStore;

struct LeadOpenItems {
    std::shared_ptr<ChatStore> store;
    std::string thread;

    // "Open in This Workspace", "Open to the Side" and "Open as Terminal".
    std::vector<ui::View> items() const;
};

ui::View LeadIndicator(const std::optional<SessionActivity>& activity);

}  // namespace vexo::parley
