#pragma once

// The prompt "mcp: <tool> <JSON>": the fake agent calls one tool of the MCP server named in its
// --mcp-config file, as the agent would, with a JSON-RPC "tools/call" posted over loopback HTTP.

#include <optional>
#include <string>

namespace vexo::fakeagent {

struct McpRequest {
    std::string tool;
    std::string arguments;  // a JSON object's text
};

struct McpAnswer {
    std::string text;  // the result's text, or why there is none
    bool isError = false;
};

// The tool and its arguments when the prompt is "mcp: <tool> <JSON>"; the arguments default to {}.
// "mcp: <tool> @<path>" takes the arguments from the file at the path, for arguments too large to
// type (an unreadable file gives arguments that are no JSON).
std::optional<McpRequest> mcpRequest(const std::string& prompt);

// Calls the tool at the first server's URL in the configuration file; every failure is an answer
// with isError set.
McpAnswer callTool(const std::string& configFile, const McpRequest& request);

}  // namespace vexo::fakeagent
