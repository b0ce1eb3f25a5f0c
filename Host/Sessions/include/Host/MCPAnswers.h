#pragma once

// Answering the MCP requests that the engine relays from agents: "initialize" (the host's
// result, with the protocol version the agent asked for), "ping", "tools/list" (every tool the
// plug-ins and the host registered, each name once, the earliest registration first) and
// "tools/call" (the tool's text, or its error's text marked as an error). Any other method gets
// the JSON-RPC error -32601. Every request with an id is answered: an id that is neither a string
// nor a whole number gets the invalid-request error -32600, arguments holding a number no double
// holds a tool error naming the argument, and a failure inside VEXO on the way (an exception of the
// host or a plug-in that the tool's own error handling did not take) the internal error -32603.
// Main thread.

#include "Host/ContributionRegistry.h"
#include "Host/ToolRunner.h"

#include "Base/Json.h"
#include "Kit/Sessions.h"
#include "Runtime/Task.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vexo::host {

// The HTTP status and JSON-RPC text the agent gets back.
struct MCPAnswer {
    std::string status = "200 OK";
    std::optional<std::string> body;
    // What failed inside VEXO, for the host's log (cut short, never an agent's arguments in full);
    // nothing when the request was answered as it should be.
    std::optional<std::string> failure;
};

// Runs a tool by the name agents call it.
using ToolCaller = std::function<rt::Task<ToolOutcome>(std::string name, SessionID session,
                                                       std::map<std::string, JSONValue> arguments)>;

// The tool descriptions as "tools/list" gives them: name, description and input schema.
base::Json toolList(const ContributionRegistry& registry);
// The host's "initialize" result, for the protocol version given.
base::Json initializeResult(const std::string& protocolVersion);

// The answer to one request text from the agent of `session`. Never fails: a body that is not a
// JSON-RPC request gets "400 Bad Request", a notification "202 Accepted" without a body.
rt::Task<MCPAnswer> answerMCP(std::string body, SessionID session, const ContributionRegistry& registry,
                              ToolCaller call);
// The internal error -32603 for a request whose answer failed with `why`: under the body's id when
// it has a valid one, else a null id; `why` goes to `failure` only.
MCPAnswer failedAnswer(const std::string& body, const std::string& why);

}  // namespace vexo::host
