#pragma once

// The command line that starts or resumes a Copilot CLI session in a host terminal: the session
// id (one form for new and resumed sessions), the file that names the engine's MCP endpoint, the
// model, the permission mode, the prompt, and the folder of the system's instructions. Pure
// functions; any thread.

#include "Kit/Sessions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexo::wingman {

struct CopilotPermissions {
    std::vector<std::string> arguments;
    bool allowAll = false;  // COPILOT_ALLOW_ALL: every tool, the folder trusted, its hooks run
};

// Full access only for "bypassPermissions"; none (the CLI asks) for "default", no mode or another.
CopilotPermissions permissions(const std::optional<std::string>& mode);

// `binary` is the program's path or bare name; `instructions` the folder of prepared instructions.
AgentProgram program(const AgentRequest& request, const std::string& binary,
                     const std::optional<std::filesystem::path>& instructions);

}  // namespace vexo::wingman
