#pragma once

// Running an MCP tool that a plug-in registered, as an agent's call arrives: the tool is found by
// the name agents call it, gets an MCPCall with the calling session, its arguments and that
// session's stage, and its text or its error's text becomes the outcome. The call's arguments are
// checked against the tool's schema first (Kit/MCPArguments.h): a refused call is a tool error and
// the tool never runs. Main thread.

#include "Host/ContributionRegistry.h"
#include "Host/Workspace.h"

#include "Kit/JSONValue.h"
#include "Kit/Sessions.h"
#include "Runtime/Task.h"

#include <map>
#include <string>

namespace vexo::host {

struct ToolOutcome {
    enum class Status {
        ok,           // the tool's result text
        toolError,    // the tool failed; the text says why
        unknownTool,  // no plug-in offers a tool by that name
    };
    Status status = Status::ok;
    std::string text;
};

// Finds the tool and the session's stage now; the task runs the tool. It never fails: every error
// of the tool becomes a `toolError` outcome (only cancellation of the task itself is passed on).
rt::Task<ToolOutcome> runTool(ContributionRegistry& registry, Workspace& workspace, std::string name,
                              SessionID session, std::map<std::string, JSONValue> arguments);

}  // namespace vexo::host
