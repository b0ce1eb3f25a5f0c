#pragma once

// The row "Lead" at the top of the threads sidebar for the focused project (`LeadRow`): the lead's
// status and activity mark, drawn selected while the project's page shows. A click brings the
// project's lead to the front; dragging it drags the lead thread (claiming one when the project has
// none yet); its context menu opens the lead elsewhere or starts a new conversation. Keeps only
// whether the pointer is over it. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::parley {

class ChatStore;

struct LeadRow {
    std::shared_ptr<ChatStore> store;
    std::string project;
    ui::State<bool> hover{false};

    ui::View body() const;
};

}  // namespace vexo::parley
