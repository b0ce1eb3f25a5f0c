#pragma once

// The prompt "mcp: <tool> <JSON>": the fake agent calls one tool of the MCP server its
// configuration names, as the agent would, with a JSON-RPC "tools/call" posted over loopback HTTP
// with the headers the configuration gives (the key VEXO hands the agent among them).

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::fakeagent {

struct McpRequest {
    std::string tool;
    std::string arguments;  // a JSON object's text
};

struct McpAnswer {
    std::string text;  // the result's text, or why there is none
    bool isError = false;
};

// An MCP server as the agent's configuration gives it: its URL and the headers of every request.
struct McpServer {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The tool and its arguments when the prompt is "mcp: <tool> <JSON>"; the arguments default to {}.
// "mcp: <tool> @<path>" takes the arguments from the file at the path, for arguments too large to
// type (an unreadable file gives arguments that are no JSON).
std::optional<McpRequest> mcpRequest(const std::string& prompt);

// The first server of an "mcpServers" configuration text, as Claude Code's --mcp-config file and
// the Copilot CLI's --additional-mcp-config hold it: its "url" and its "headers". Nothing when the
// text is no such configuration.
std::optional<McpServer> configuredServer(const std::string& configText);
// The same, from the file at the path; nothing when it cannot be read.
std::optional<McpServer> serverInFile(const std::string& path);

// Calls the tool at the server's URL with its headers; every failure is an answer with isError set.
McpAnswer callTool(const std::optional<McpServer>& server, const McpRequest& request);

}  // namespace vexo::fakeagent
