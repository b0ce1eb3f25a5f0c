#pragma once

// The host's own MCP tools, registered like the plug-ins' under the id "vexo" (first, so no
// plug-in takes their names):
//   spawn_session  starts an agent session: "prompt", "agent" (default "claude"), "folder"
//                  (default the calling session's folder, else the folder new sessions start in),
//                  "title", "model"; answers with the new session's id.
//   list_panes     the workspace as JSON: its stages (with their session), each stage's panes and
//                  each pane's tabs, with what is focused and selected.
// Main thread.

#include "Host/ContributionRegistry.h"
#include "Host/Workspace.h"

#include "Kit/Projects.h"
#include "Kit/Sessions.h"
#include "Runtime/Off.h"

#include <functional>
#include <memory>
#include <vector>

namespace vexo::host {

struct HostToolServices {
    std::function<std::shared_ptr<SessionsAccess>()> sessions;
    std::function<std::shared_ptr<ProjectsAccess>()> projects;
    std::function<std::shared_ptr<Workspace>()> workspace;
};

std::vector<rt::Off> registerHostTools(ContributionRegistry& registry, HostToolServices services);

// What list_panes answers.
std::string describePanes(const Workspace& workspace);

}  // namespace vexo::host
