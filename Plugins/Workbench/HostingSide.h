#pragma once

// Where the code-hosting side of the plug-in (hosted projects and their production sites, deploys,
// the new-project flow and its setup section) meets the catalogue. The projects model holds one
// when that side is there; while it holds none, the catalogue shows nothing of it: no production
// chip, no deploy item, no setup section and no New Project sheet. Main thread.

#include "Hosting/HostingRecords.h"

#include "Runtime/Task.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace vexo::workbench {

class HostingSide {
public:
    virtual ~HostingSide() = default;

    // The hosted record of the project folder, or nothing; reading it is observed.
    virtual std::optional<HostedProject> hosted(const std::string& path) = 0;
    // Deploys the project's committed tree to production; records its own progress and failure.
    virtual rt::Task<void> deploy(std::string path) = 0;
    // The New Project sheet; it calls `close` when cancelled and once the creation has started.
    virtual ui::View newProjectSheet(std::function<void()> close) = 0;
};

}  // namespace vexo::workbench
