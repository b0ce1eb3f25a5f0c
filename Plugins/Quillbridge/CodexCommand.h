#pragma once

// The command line that starts or resumes a Codex session in a host terminal: the arguments for
// the request (the engine's MCP endpoint with its key, the model, instructions, the permission
// mode), and the shell text that resumes the thread named by the session's link file, or starts a
// new one. Pure functions over the request; any thread.

#include "Kit/Sessions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::quillbridge {

// The variable of the agent's environment that holds the session's key for the MCP endpoint.
inline constexpr std::string_view mcpKeyVariable = "VEXO_MCP_KEY";

// The Codex options for the request's permission mode: full access only for "bypassPermissions";
// none (the CLI asks, as Claude Code does by default) for "default", no mode or any other.
std::vector<std::string> permissionArguments(const std::optional<std::string>& mode);

// The two arguments that hand developer instructions to Codex; none when there are none, when
// encoding fails, or when the Codex home's "config.toml" sets developer_instructions itself.
std::vector<std::string> instructions(const std::optional<std::string>& text, const std::filesystem::path& home);

// The program for the request; `binary` is the program's path or bare name, `link` the path of the
// session's link file.
AgentProgram program(const AgentRequest& request, const std::string& binary, const std::filesystem::path& link,
                     const std::filesystem::path& home);

}  // namespace vexo::quillbridge
